# Sourced by the scripts that build or run the suite: how much runs at once.
#   vc_cores        the machine's cores (tests run this many at once)
#   vc_build_jobs   compilers at once: one of the record templates takes up to
#                   ~2 GB, so no more than the free memory holds, and never
#                   more than the cores. VC_BUILD_JOBS sets it instead, for a
#                   machine shared with other builds.
vc_cores=$(nproc)
if [ -n "${VC_BUILD_JOBS:-}" ]; then
  vc_build_jobs=$VC_BUILD_JOBS
else
  vc_build_jobs=$vc_cores
  vc_mem_kb=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB$/\1/p' /proc/meminfo 2> /dev/null || true)
  if [ -n "$vc_mem_kb" ]; then
    vc_mem_jobs=$((vc_mem_kb / (2 * 1024 * 1024)))
    [ "$vc_mem_jobs" -lt 1 ] && vc_mem_jobs=1
    [ "$vc_mem_jobs" -lt "$vc_build_jobs" ] && vc_build_jobs=$vc_mem_jobs
  fi
  unset vc_mem_kb vc_mem_jobs
fi
