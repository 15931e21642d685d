#!/usr/bin/env bash
# Runs the README's two set-up commands on a fresh Debian 12 (bookworm) machine:
#
#   1. builds a minimal bookworm root with mmdebstrap from this machine's apt sources;
#   2. puts a clone of the repository's committed HEAD into it as /root/kelvo (uncommitted work
#      is not part of the check);
#   3. runs, as root inside it, `./kelvo.sh test`, which must pass, and then `./kelvo.sh run`
#      under xvfb-run: a window of the program must appear, and once its windows are closed the
#      program must end with status 0.
#
# Usage, as root: tools/fresh-machine-check.sh [<work folder>]
# Needs network access to the Debian mirror and about 5 GB in the work folder (default: a new
# folder under /var/tmp); takes 20 to 40 minutes. Builds and tests use every CPU the check may
# run on: `taskset -c 0-3 tools/fresh-machine-check.sh` keeps it to four.
# The work folder keeps check.log (both commands' output), run.log and window.xwd (a screenshot
# of the program's first window; `xwud -in window.xwd` shows it). The root is removed when both
# commands passed and kept in <work folder>/root for a look otherwise. Exit status 0 means both
# passed.
set -euo pipefail

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root: mmdebstrap, chroot and the README's commands need it" >&2
    exit 2
fi
work=${1:-$(mktemp -d /var/tmp/kelvo-fresh.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
if [ -e "$root" ]; then
    echo "$root exists: give an empty work folder" >&2
    exit 2
fi

if ! command -v mmdebstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap
fi

# This machine's Debian sources (its mirror, possibly a snapshot or a proxy), bookworm entries
# only: one-line entries of sources.list and *.list, deb822 stanzas of *.sources that are not
# disabled.
sources=()
n=0
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    case "$f" in
    *.sources)
        out=$work/sources-$n.sources
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Suites:[^\n]*bookworm/ && !/(^|\n)Enabled:[ \t]*no/' "$f" >"$out"
        ;;
    *)
        out=$work/sources-$n.list
        grep -E '^[[:space:]]*deb[[:space:]].*[[:space:]]bookworm' "$f" >"$out" || true
        ;;
    esac
    if [ -s "$out" ]; then
        sources+=("$out")
    else
        rm -f "$out"
    fi
done
if [ ${#sources[@]} -eq 0 ]; then
    echo "No bookworm entry in /etc/apt/sources.list or /etc/apt/sources.list.d/" >&2
    exit 2
fi

# The clean clone: committed files only, no build folders.
git clone --quiet --no-hardlinks "$src" "$work/kelvo"
echo "Checking commit $(git -C "$work/kelvo" rev-parse HEAD) in $work"

# The steps that run inside the root: the README's test command, then the window check.
cat >"$work/test.sh" <<'EOF'
#!/bin/bash
cd /root/kelvo
./kelvo.sh test
EOF

# The window check. kelvo.sh builds first, so the wait for the first window covers the build.
# The operator then closes what the program shows, through the window manager (openbox), which
# asks the program to close the window: first its first window (the login, or the main window),
# then whatever it shows next (a question is answered by closing it), at most five windows. The
# program must end by itself with status 0; if it is still running after that, the system's
# request to stop (SIGTERM) must end it the same way.
cat >"$work/run-in-x.sh" <<'EOF'
#!/bin/bash
set -u
openbox >/dev/null 2>&1 &
wm=$!
cd /root/kelvo
./kelvo.sh run >/root/run.log 2>&1 &
app=$! # kelvo.sh ends in exec: this becomes the program's own process
finish() { # <status> <text>
    echo "$2"
    kill "$wm" 2>/dev/null
    exit "$1"
}
window() { # the program's first visible window, if any
    xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1
}
ended() { # <seconds>: whether the program ends within them; its status is then in $status
    local i
    for ((i = 0; i < $1; i++)); do
        if ! kill -0 "$app" 2>/dev/null; then
            wait "$app"
            status=$?
            return 0
        fi
        sleep 1
    done
    return 1
}
status=""
win=""
for ((i = 0; i < 2400; i++)); do
    win=$(window)
    [ -n "$win" ] && break
    ended 1 && finish 1 "kelvo.sh run ended (status $status) before a window appeared; see run.log"
done
[ -n "$win" ] || finish 1 "No window of the program after 40 minutes"
sleep 2 # let it paint
xwd -root -silent >/root/window.xwd
for ((n = 1; n <= 5; n++)); do
    win=$(window)
    if [ -n "$win" ]; then
        echo "Closing window $n: \"$(xdotool getwindowname "$win")\""
        xwininfo -id "$win" | grep -E 'Map State|Width|Height'
        wmctrl -i -c "$win"
    fi
    ended 10 && break
done
if [ -z "$status" ]; then
    echo "Still running after five windows were closed: SIGTERM"
    kill -TERM "$app"
    if ! ended 30; then
        kill -KILL "$app"
        finish 1 "The program did not end within 30 s of SIGTERM"
    fi
fi
[ "$status" -eq 0 ] || finish 1 "The program ended with status $status"
finish 0 "Window shown and closed; the program ended with status 0"
EOF

cat >"$work/run.sh" <<'EOF'
#!/bin/bash
set -e
# Tools of the check itself, not of the program: a virtual display, a window manager and X
# utilities to find, photograph and close the window.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    xvfb xauth openbox xdotool wmctrl x11-apps x11-utils >/dev/null
timeout 3000 xvfb-run -a -s '-screen 0 1280x1024x24' bash /root/run-in-x.sh
EOF

# Each step runs in the root with a root login's environment, nothing of ours; CI=true makes a
# database test that cannot reach its PostgreSQL server fail instead of skipping. Its status goes
# to a file, so that mmdebstrap always finishes (and unmounts) and both steps are reported.
step() { # <name>: the hook command for step <name>
    printf '%s' "cp '$work/$1.sh' \"\$1/root/$1.sh\"; " \
        "chroot \"\$1\" env -i HOME=/root TERM=dumb CI=true " \
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin " \
        "bash /root/$1.sh; echo \$? >\"\$1/root/$1.status\""
}

if ! mmdebstrap --variant=minbase --mode=root \
    --customize-hook="cp -a '$work/kelvo' \"\$1/root/kelvo\"" \
    --customize-hook="cp '$work/run-in-x.sh' \"\$1/root/\"" \
    --customize-hook="$(step test)" \
    --customize-hook="$(step run)" \
    bookworm "$root" "${sources[@]}" 2>&1 | tee "$work/check.log"; then
    echo "mmdebstrap failed (see $work/check.log)"
fi

result() { # <step>: its status, or "missing"
    cat "$root/root/$1.status" 2>/dev/null || echo missing
}
test_status=$(result test)
run_status=$(result run)
cp "$root/root/run.log" "$root/root/window.xwd" "$work/" 2>/dev/null || true

echo "./kelvo.sh test: status $test_status"
echo "./kelvo.sh run under xvfb-run: status $run_status"
if [ "$test_status" = 0 ] && [ "$run_status" = 0 ]; then
    rm -rf --one-file-system "$root"
    echo "Fresh-machine check passed"
    exit 0
fi
echo "Fresh-machine check FAILED; the root is kept in $root"
exit 1
