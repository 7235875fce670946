# Sourced by the scripts that run the Windows builds under wine: one wine
# prefix for all of them (build/wineprefix unless WINEPREFIX is set; it runs
# both 64-bit and 32-bit programs), wine's own messages off, and the prefix set
# up once before the first comparison, since its first start prints notices.
WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wineprefix}
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver --wait >/dev/null 2>&1 || true
fi
