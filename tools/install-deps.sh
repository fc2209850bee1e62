# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
# Usage: install_deps build|run|test

_build_pkgs="cmake ninja-build g++ pkg-config ccache qt6-base-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei"
_run_pkgs="xvfb xauth"
_test_pkgs="clang libclang-rt-14-dev xvfb xauth dante-server microsocks tinyproxy python3-dbf"

install_deps() {
    local want="$_build_pkgs"
    case "$1" in
        run) want="$want $_run_pkgs" ;;
        test) want="$want $_test_pkgs" ;;
    esac
    local missing=""
    for p in $want; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    if [ "$1" = test ] && ! command -v npm >/dev/null 2>&1; then
        missing="$missing npm"
    fi
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
    fi
}
