#!/bin/sh
PID="$1"; NEW="$2"; TARGET="$3"; STAGING="$4"; BACKUP="$5"; EXE="$6"

# Puts a new build of the agent in place of the running one. The agent starts this script detached and
# quits once it has seen "swap.ready" appear in the staging folder. The script then waits for the agent's
# process to end, copies the new bundle beside the old one, renames the old one aside and the new one into
# its place, starts the agent and watches that it keeps running. When any step fails, the old bundle goes
# back into its place and is started. The old bundle is never removed before the new one runs. Unless the
# agent calls the swap off (and stays), the script ends only once an agent was seen running again, or its
# start was given CHECKS seconds.
#
# Arguments: the agent's pid, the unpacked new bundle, the running bundle (the target), the staging
# folder, the backup of the running bundle (or empty), the executable's file name inside Contents/MacOS,
# then the command that starts the agent (program and arguments, run as given, never as shell text).
#
# The agent runs while "<proc>/<pid>/exe" names the target's executable (compared as text), so a pid taken
# over by another program does not count. A "swap.cancel" in the staging folder, written by the agent,
# ends the script before anything is touched.
#
# Knobs for tests, never set by the agent: VIGILEX_SWAP_PROC_ROOT (default /proc), VIGILEX_SWAP_WAIT_LIMIT
# (seconds to wait for the agent to quit, default 120) and VIGILEX_SWAP_CHECKS (launch checks one second
# apart, default 30).

PATH=/usr/bin:/bin
export PATH

[ "$#" -ge 7 ] || exit 2
shift 6

PROC="${VIGILEX_SWAP_PROC_ROOT:-/proc}"
WAIT_LIMIT="${VIGILEX_SWAP_WAIT_LIMIT:-120}"
CHECKS="${VIGILEX_SWAP_CHECKS:-30}"

case "$PID" in ''|*[!0-9]*) exit 2 ;; esac
case "$WAIT_LIMIT" in ''|*[!0-9]*) exit 2 ;; esac
case "$CHECKS" in ''|*[!0-9]*) exit 2 ;; esac
case "$EXE" in ''|.|..|*/*) exit 2 ;; esac
case "$TARGET" in /*.app) ;; *) exit 2 ;; esac
case "$NEW" in /*) ;; *) exit 2 ;; esac
case "$STAGING" in /*/QUAVVigilexSelfUpdate_*) ;; *) exit 2 ;; esac
case "$BACKUP" in ''|/*) ;; *) exit 2 ;; esac
[ -d "$NEW" ] && [ -d "$STAGING" ] || exit 2

APP_EXE="$TARGET/Contents/MacOS/$EXE"
PARENT="${TARGET%/*}"
NAME="${TARGET##*/}"
INCOMING="$PARENT/.$NAME.incoming.$$"
ASIDE="$PARENT/.$NAME.previous.$$"
FAILED="$PARENT/.$NAME.failed.$$"
READY="$STAGING/swap.ready"
CANCEL="$STAGING/swap.cancel"

# Whether the agent's process still runs the target's executable.
agent_runs() {
    link=$(readlink -- "$PROC/$PID/exe" 2>/dev/null) || return 1
    [ "$link" = "$APP_EXE" ] || [ "$link" = "$APP_EXE (deleted)" ]
}

# Whether any process runs the target's executable: one link text per line, compared whole and literally.
app_runs() {
    readlink -- "$PROC"/[0-9]*/exe 2>/dev/null | grep -Fxq -- "$APP_EXE"
}

# Starts the agent with the start command (its arguments) and waits, at most CHECKS seconds, until it is
# seen running: a start that first moves itself out of this script's unit (a scope of its own) has done so
# before the script ends, and cannot be ended with it.
start_and_wait() {
    "$@" </dev/null >/dev/null 2>&1 &
    n=0
    while [ "$n" -lt "$CHECKS" ] && ! app_runs; do
        sleep 1
        n=$((n + 1))
    done
}

# Puts the old bundle back (from beside the target, else from the backup when the target is empty), starts
# it, removes the staging folder and ends with status 1. Takes the start command as its arguments.
aside=no
moved_in=no
give_back() {
    rm -rf -- "$INCOMING"
    if [ "$moved_in" = yes ] && mv -T -- "$TARGET" "$FAILED"; then
        rm -rf -- "$FAILED"
    fi
    if [ "$aside" = yes ]; then
        mv -T -- "$ASIDE" "$TARGET"
    fi
    if [ ! -e "$TARGET" ] && [ -n "$BACKUP" ] && [ -d "$BACKUP" ]; then
        cp -a -T -- "$BACKUP" "$INCOMING" && mv -T -- "$INCOMING" "$TARGET"
    fi
    start_and_wait "$@"
    rm -rf -- "$STAGING"
    exit 1
}

# The agent was told to quit and has not within WAIT_LIMIT: nothing is swapped. It is still on its way out;
# once it has gone, the build in place is started again, so that an agent runs however this ends. A cancel
# from the agent (it stays) ends the wait at once.
outlast() {
    : >"$STAGING/swap.overdue"
    while agent_runs; do
        [ -e "$CANCEL" ] && call_off
        sleep 1
    done
    [ -e "$CANCEL" ] && call_off
    start_and_wait "$@"
    rm -rf -- "$STAGING"
    exit 1
}

# Ends without touching the bundles.
call_off() {
    rm -rf -- "$STAGING"
    exit 1
}

# The agent must be seen running from the target before it is told to quit.
agent_runs || exit 2
: >"$READY" || exit 2

# Wait for the agent to quit, at most WAIT_LIMIT seconds before the swap is given up.
waited=0
while agent_runs; do
    [ -e "$CANCEL" ] && call_off
    [ "$waited" -ge $((WAIT_LIMIT * 2)) ] && outlast "$@"
    sleep 0.5
    waited=$((waited + 1))
done
[ -e "$CANCEL" ] && call_off
sleep 1

# Copy the new bundle beside the old one and check it before anything of the old one moves.
rm -rf -- "$INCOMING"
cp -a -T -- "$NEW" "$INCOMING" || give_back "$@"
if ! { [ -f "$INCOMING/Contents/Info.plist" ] && [ -x "$INCOMING/Contents/MacOS/$EXE" ]; }; then
    give_back "$@"
fi

# Swap: the old bundle aside, the new one in.
if [ -e "$TARGET" ]; then
    mv -T -- "$TARGET" "$ASIDE" || give_back "$@"
    aside=yes
fi
mv -T -- "$INCOMING" "$TARGET" || give_back "$@"
moved_in=yes

# Start it; it counts as started once it is seen running at two checks in a row.
"$@" </dev/null >/dev/null 2>&1 &
i=0
seen=0
while [ "$i" -lt "$CHECKS" ]; do
    sleep 1
    if app_runs; then
        seen=$((seen + 1))
        if [ "$seen" -ge 2 ]; then
            rm -rf -- "$ASIDE" "$STAGING"
            exit 0
        fi
    else
        seen=0
    fi
    i=$((i + 1))
done
give_back "$@"
