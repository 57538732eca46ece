#!/usr/bin/env bash
# Run a DOS batch in DOSBox, headless: scripts/dosbox-run.sh --help.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/cli.sh"

usage() {
  cat <<'USAGE'
usage: scripts/dosbox-run.sh FOLDER CYCLES LINE...

Runs a DOS batch in DOSBox, headless. FOLDER becomes drive C: and the
current directory, each LINE a line of the batch, and DOSBox exits after
the last one. CYCLES is DOSBox's setting: "max", or "fixed N" for N
emulated instructions a millisecond. DOSBox's own exit status says nothing
about the programs: the batch has to leave what it finds in files of
FOLDER. The environment's DOSBOX names the emulator, DOSBOX_LOG a file to
keep DOSBox's own messages in, DOSBOX_MACHINE the machine it emulates
(vgaonly unless set: hercules, cga, ega, svga_s3...) and DOSBOX_TIMEOUT the
seconds after which a run that has not finished is given up as hung (600
unless set).
USAGE
}
answer_help "$@"
[[ "${1:-}" != -* ]] || refuse "unknown option '$1'"
(($# >= 3)) || refuse "a folder, the cycles and at least one line are needed"
[[ -d "$1" ]] || refuse "$1 is not a folder"
[[ "$2" == max || "$2" =~ ^fixed\ [1-9][0-9]*$ ]] || refuse "cycles are 'max' or 'fixed N', not '$2'"
folder="$(cd "$1" && pwd)"
cycles="$2"
shift 2
dosbox="${DOSBOX:-dosbox}"
machine="${DOSBOX_MACHINE:-vgaonly}"
limit="${DOSBOX_TIMEOUT:-600}"

# DOSBox writes a configuration of its own under HOME: keep it in here.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

{
  cat <<CONF
[dosbox]
machine=$machine
memsize=4
[cpu]
core=normal
cputype=386
cycles=$cycles
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[autoexec]
mount c "$folder"
c:
CONF
  printf '%s\n' "$@"
  echo exit
} >"$work/dosbox.conf"

if ! HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout "$limit" "$dosbox" -conf "$work/dosbox.conf" -noconsole </dev/null >"$work/dosbox.log" 2>&1; then
  echo "dosbox-run: DOSBox failed or did not finish:" >&2
  cat "$work/dosbox.log" >&2
  exit 1
fi
if [[ -n "${DOSBOX_LOG:-}" ]]; then
  cp "$work/dosbox.log" "$DOSBOX_LOG"
fi
