# Sourced by scripts/test and scripts/under-load: window tests need an X server; a private one is
# started when none is there, and stopped when the script exits.
start_private_x_server() {
  XVFB_PID=""
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null; then
    for n in $(seq 90 120); do
      if [ ! -e /tmp/.X$n-lock ]; then
        Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=:$n
        break
      fi
    done
  fi
}
stop_private_x_server() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2> /dev/null || true
}
