#!/usr/bin/env bash
# Builds the tests of the modules that run work on threads with
# ThreadSanitizer in build/tsan (in place of the test build's address and
# undefined-behaviour checks) and runs them. Not part of test.sh: it is a
# second full instrumented build. Arguments replace the default list of test
# targets; each is also the ctest name it runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(foundation_core_tests foundation_resource_tests foundation_profiler_tests foundation_audio_tests
    foundation_http_tests foundation_net_tests foundation_navigation_tests foundation_shaders_system_tests
    foundation_render_passes_tests foundation_rhi_vulkan_tests foundation_vg_renderer_tests
    foundation_fonts_tests foundation_script_tests engine_render_tests engine_render_subsystem_tests)
fi

build="$root/build/tsan"
# As the test build's sanitizer flags, with thread for address,undefined:
# frame pointers for the reports, -Og so that instrumented tests stay quick.
flags="-fsanitize=thread -fno-omit-frame-pointer -Og"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORAVEL_LINE_TABLES_ONLY=ON \
  -DQUORAVEL_SANITIZE=OFF -DQUORAVEL_BUILD_TESTS=ON "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
regex="^($(IFS='|'; echo "${targets[*]}"))(_validated)?\$"
ctest_cmd=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 1200 -R "$regex")
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1280x720x24" "${ctest_cmd[@]}"
else
  "${ctest_cmd[@]}"
fi
