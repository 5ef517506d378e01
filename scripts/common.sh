# Shared by play.sh, test.sh and CI: install what is missing, configure, build.
# Works as root (CI, containers) and as a normal user with sudo.

TAVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TAVO_JOBS="${TAVO_JOBS:-$(nproc)}"

tavo_log() { printf '== %s\n' "$*" >&2; }

tavo_install_packages() {
  local wanted missing=()
  wanted=$(grep -vE '^\s*(#|$)' "$TAVO_ROOT/scripts/packages.txt")
  for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  tavo_log "installing: ${missing[*]}"
  # As root apt-get runs directly; otherwise through sudo, keeping the
  # environment so DEBIAN_FRONTEND reaches it.
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "not root and no sudo: install these packages as root: ${missing[*]}" >&2
      return 1
    fi
    as_root=(sudo -E)
  fi
  # A fresh machine may still be running its first automatic upgrade: wait
  # for the package lock instead of failing.
  local wait_lock=(-o DPkg::Lock::Timeout=600)
  "${as_root[@]}" apt-get "${wait_lock[@]}" update -qq </dev/null
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# tavo_build DIR [cmake options...]: configure once, then build everything,
# or only the targets whose names match the extended regular expression
# TAVO_BUILD_ONLY.
tavo_build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    tavo_log "configuring $dir"
    cmake -S "$TAVO_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  else
    cmake "$dir" "$@" >/dev/null
  fi
  tavo_log "building $dir"
  local targets=()
  if [ -n "${TAVO_BUILD_ONLY:-}" ]; then
    mapfile -t targets < <(ninja -C "$dir" -t targets all | sed -n 's/^\([^ :/]*\): phony$/\1/p' | grep -E "$TAVO_BUILD_ONLY")
  fi
  ninja -C "$dir" -j "$TAVO_JOBS" "${targets[@]}"
}
