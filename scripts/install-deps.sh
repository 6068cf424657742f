#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, only those
# that are missing. Silent when everything is there.
#   --test-clients  also the programs tests check output with (optional: a
#                   failure to get them only warns, those tests skip)
#   --fuzz          also clang and libFuzzer's runtime
#   --bench         also the peer programs benchmarks compare with (lua5.4)
set -euo pipefail

base=(build-essential cmake ninja-build qt6-base-dev libicu-dev libgtest-dev
      libgmock-dev libbenchmark-dev fonts-liberation2 xvfb xauth libqpdf-dev
      qt6-svg-dev libemf2svg-dev)
clients=()
fuzz=()

for arg in "$@"; do
    case "$arg" in
        --test-clients) clients+=(libreoffice-calc-nogui xsltproc chromium fp-compiler python3-fonttools poppler-utils cups printer-driver-cups-pdf) ;;
        --fuzz) fuzz=(clang libclang-rt-14-dev) ;;
        --bench) clients+=(lua5.4) ;;
        -h|--help)
            sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
            exit 0 ;;
        *)
            echo "install-deps: unknown option '$arg'" >&2
            exit 2 ;;
    esac
done

missing_of() {
    local p status
    for p in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
        [[ "$status" == *" ok installed" ]] || echo "$p"
    done
}

mapfile -t need < <(missing_of "${base[@]}" "${fuzz[@]}")
mapfile -t need_clients < <(missing_of "${clients[@]}")

if (( ${#need[@]} == 0 && ${#need_clients[@]} == 0 )); then
    exit 0
fi

apt_install=(apt-get install -y --no-install-recommends)

if (( EUID != 0 )); then
    all=("${need[@]}" "${need_clients[@]}")
    echo "install-deps: missing packages: ${all[*]}" >&2
    echo "install-deps: run as root:" >&2
    echo "  sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive ${apt_install[*]} ${all[*]}" >&2
    if (( ${#need[@]} == 0 )); then
        echo "install-deps: warning: without them the tests that use these clients skip" >&2
        exit 0
    fi
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive

if ! apt-get update -q; then
    if (( ${#need[@]} > 0 )); then
        echo "install-deps: apt-get update failed" >&2
        exit 1
    fi
    echo "install-deps: warning: apt-get update failed; trying the cached package lists" >&2
fi

if (( ${#need[@]} > 0 )); then
    echo "install-deps: installing ${need[*]}"
    if ! "${apt_install[@]}" "${need[@]}"; then
        echo "install-deps: could not install ${need[*]}" >&2
        exit 1
    fi
fi

if (( ${#need_clients[@]} > 0 )); then
    echo "install-deps: installing test clients ${need_clients[*]}"
    if ! "${apt_install[@]}" "${need_clients[@]}"; then
        # One unavailable package fails the whole call: try the rest one by one.
        failed=()
        for p in "${need_clients[@]}"; do
            "${apt_install[@]}" "$p" || failed+=("$p")
        done
        if (( ${#failed[@]} > 0 )); then
            echo "install-deps: warning: could not install ${failed[*]}; the tests that use them will skip" >&2
        fi
    fi
fi
