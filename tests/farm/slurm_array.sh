#!/usr/bin/env bash
# A one-node Slurm cluster started here, and a job array of 4 tasks that converts a
# manifest of 40 small models with osghost convert --shard slurm over a shared folder.
# Exit 77 (skipped) with one line where the daemons cannot start.
#   slurm_array.sh OSGHOST
set -uo pipefail
osghost=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in munged slurmctld slurmd sbatch sinfo; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/setup.sh installs slurm-wlm and munge)"
done
[ "$(id -u)" = 0 ] || skip "the test daemons run as root here"
work=$(mktemp -d /tmp/osghost-slurm-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.5
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# munge with a key and a socket of its own.
mkdir -p "$work/munge"
chmod 700 "$work/munge"
dd if=/dev/urandom of="$work/munge/key" bs=1024 count=1 status=none
chmod 400 "$work/munge/key"
munged --force --key-file="$work/munge/key" --socket="$work/munge/socket" --pid-file="$work/munge/pid" \
  --log-file="$work/munge/log" --seed-file="$work/munge/seed" || skip "munged does not start: $(tail -1 "$work/munge/log" 2>/dev/null)"
for _ in $(seq 50); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done
pids+=("$(cat "$work/munge/pid" 2>/dev/null)")

# Free ports for the two daemons.
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool"
cat > "$work/slurm.conf" <<CONF
ClusterName=osghost-test
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
SlurmctldPort=$(port)
SlurmdPort=$(port)
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -D -f "$SLURM_CONF" > "$work/ctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" > "$work/d.out" 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 100); do
  state=$(sinfo -h -o %T 2>/dev/null | head -1)
  case "$state" in idle*|mixed*|allocated*) ready=1; break;; esac
  sleep 0.2
done
[ "$ready" = 1 ] || skip "the Slurm daemons do not start here: $(tail -2 "$work/slurmd.log" "$work/d.out" 2>/dev/null | tr '\n' ' ')"

# 40 small models and their manifest, in the shared folder.
mkdir -p "$work/farm/in"
: > "$work/farm/models.txt"
for i in $(seq 0 39); do
  printf 'v 0 0 0\nv 1 0 0\nv 0 1 %d\nf 1 2 3\n' "$i" > "$work/farm/in/m$i.obj"
  echo "in/m$i.obj out/m$i.osgb" >> "$work/farm/models.txt"
done
cat > "$work/farm/task.sh" <<TASK
#!/bin/sh
cd "$work/farm"
exec "$osghost" convert --manifest models.txt --shard slurm --newer --jobs 1 --report "report-\$SLURM_ARRAY_TASK_ID.jsonl"
TASK
chmod +x "$work/farm/task.sh"
sbatch --wait --array=0-3 --output="$work/farm/task-%a.out" "$work/farm/task.sh" > "$work/sbatch.out" 2>&1 ||
  fail "the job array failed: $(cat "$work/sbatch.out" "$work"/farm/task-*.out 2>/dev/null | tail -5 | tr '\n' ' ')"
converted=$(ls "$work/farm/out"/*.osgb 2>/dev/null | wc -l)
[ "$converted" = 40 ] || fail "$converted of 40 models converted"
lines=$(cat "$work"/farm/report-*.jsonl | grep -c '"status":"converted"')
[ "$lines" = 40 ] || fail "$lines of 40 report lines say converted"
for t in 0 1 2 3; do
  [ "$(grep -c . "$work/farm/report-$t.jsonl")" = 10 ] || fail "task $t did not take 10 of the 40"
done
echo "PASSED: a job array of 4 tasks converted 40 models, 10 each"
