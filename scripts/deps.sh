# Sourced by the other scripts: installs, with apt-get, the Debian 12 packages that are missing.
# Usage: install_missing package...
install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(cmake ninja-build g++ qtbase5-dev libqt5serialport5-dev libqt5sql5-sqlite)
# The test of the real executable runs it on its own X server and closes it as a window manager does.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" clang-format xvfb libxcb1-dev libqt5sql5-psql postgresql)
# libFuzzer and the sanitizer runtimes come with clang.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
