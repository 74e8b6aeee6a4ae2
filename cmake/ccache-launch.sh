#!/bin/sh
# Compiler launcher: ccache, after removing the output of a precompiled
# header's compile. That compile takes its own header with -include, which
# reads the old .gch beside it when one exists, so ccache would hash and store
# the old header again after the sources changed.
ccache=$1
shift
case " $* " in
*" -x c++-header "*)
  previous=
  for argument in "$@"; do
    if [ "$previous" = "-o" ]; then
      rm -f "$argument"
    fi
    previous=$argument
  done
  ;;
esac
exec "$ccache" "$@"
