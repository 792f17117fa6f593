# Shared by scripts/run and scripts/test: install the Debian packages that are
# missing, through sudo when not run as root.

# qt6-translations-l10n: Qt's own Japanese texts, which the program loads at
# start-up and the tests check.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins nlohmann-json3-dev libcsv-dev zlib1g-dev
                libgtest-dev qt6-translations-l10n)
RUN_PACKAGES=(fonts-noto-cjk)

ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local apt=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "These packages are missing and sudo is not available: ${missing[*]}" >&2
            exit 1
        fi
        apt=(sudo apt-get)
    fi
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" update
    DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y "${missing[@]}"
}

jobs() {
    nproc 2>/dev/null || echo 2
}
