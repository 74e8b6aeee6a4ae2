#!/bin/sh
# Compiler launcher: ccache, after removing the output of a precompiled
# header's compile. That compile takes its own header with -include, which
# reads the old .gch beside it when one exists, so ccache would hash and store
# the old header again after the sources changed.
# Such a compile also runs in depend mode, in a namespace of its own. ccache's
# fallback hashes the preprocessed text, which has no comments: a header whose
# comments alone changed got the old .gch, whose record of that header's bytes
# no longer matched, so the header's #pragma once failed against it. The
# namespace keeps away entries the fallback already stored.
ccache=$1
shift
case " $* " in
*" -x c++-header "*)
  export CCACHE_DEPEND=1 CCACHE_NAMESPACE=depend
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
