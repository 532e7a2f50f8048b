# Shared by the scripts: where ccache keeps its cache (outside the clone, so every clone reuses it).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumora-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Files compiled with a precompiled header are cached only with these: ccache cannot see the
# macros and time stamps inside the header, and the header was built moments before its users.
# (CMake passes it with -include, so -fpch-preprocess is not needed.)
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Depend mode: a miss takes the compiler's own dependency list instead of running the preprocessor
# a second time, which on a cold cache costs as much as a tenth of the build.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
