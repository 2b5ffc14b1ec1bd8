#!/usr/bin/env bash
# Renders a folder on a one-node Slurm cluster of its own, as docs/scale-out.md tells: munged,
# slurmctld and slurmd (Debian's munge and slurm-wlm, installed by scripts/install-deps.sh) run
# from a temporary folder with their own configuration, key, socket and free ports, and the
# doc's job script runs as a four-task array. Checks that every task completed, that every
# drawing's PNG appears once (one task rendered it, no other did) and matches what one machine
# renders, and that the doc's completeness check finds nothing missing. Then one output is
# removed and the array requeued: with --skip-existing the tasks render that file again and
# skip the rest. The daemons, the jobs' processes and the folder go on every exit; a cluster
# that does not come up fails the test with the daemons' logs.
# usage: slurm_array_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
tasks=4
node=svgnode

fail() {
  echo "slurm_array_test: $*" >&2
  exit 1
}

for tool in munged mungekey munge unmunge slurmctld slurmd sbatch sinfo scontrol; do
  command -v "$tool" > /dev/null ||
    fail "$tool is not installed (scripts/install-deps.sh installs slurm-wlm and munge)"
done

# The test may itself run inside a Slurm job: the caller's job must not leak into ours.
while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(SLURM|SBATCH|SALLOC|SRUN)_' || true)

# Under /tmp whatever TMPDIR says: munged's socket path must stay short. The daemons run as
# this user and the socket's folders must be searchable by everyone.
work="$(mktemp -d /tmp/svgfilter-slurm.XXXXXX)"
chmod 755 "$work"
conf="$work/slurm.conf"
daemons=()

# Alive and not a zombie; read from /proc, as a bare container may have no ps.
is_running() {
  local stat
  read -r stat 2> /dev/null < "/proc/$1/stat" || return 1
  stat="${stat##*) }"
  [[ "$stat" != Z* ]]
}

# What the cluster started and outlives its daemons: job scripts and svgfilter carry our
# configuration in the environment they were started with; job steps (slurmstepd, which clears
# its environment) keep the node daemon's log open. Call with SLURM_CONF unset, so that the
# search itself is not found.
cluster_processes() {
  {
    grep -lzxF "SLURM_CONF=$conf" /proc/[0-9]*/environ
    find /proc/[0-9]*/cwd /proc/[0-9]*/fd -maxdepth 1 \( -lname "$work" -o -lname "$work/*" \)
  } 2> /dev/null | cut -d/ -f3 | sort -u | grep -vx "$$" || true
}

# The cluster's processes other than its daemons: job steps, which stay a few seconds after
# their job, and whatever a job left running.
job_processes() {
  local pid
  for pid in $(cluster_processes); do
    [[ " ${daemons[*]} " != *" $pid "* && "$(cat "/proc/$pid/comm" 2> /dev/null)" != slurmscriptd ]] &&
      echo "$pid"
  done
  return 0
}

stop_cluster() {
  unset SLURM_CONF
  cd /
  local pid left deadline=$((SECONDS + 10))
  while [ -n "$(job_processes)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  deadline=$((SECONDS + 10))
  for pid in "${daemons[@]}"; do kill -TERM "$pid" 2> /dev/null || true; done
  for pid in "${daemons[@]}"; do
    while is_running "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -KILL "$pid" 2> /dev/null || true
  done
  wait 2> /dev/null || true
  deadline=$((SECONDS + 10))
  while left="$(cluster_processes)" && [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
    for pid in $left; do kill -KILL "$pid" 2> /dev/null || true; done
    sleep 0.1
  done
  [ -z "$left" ] || echo "slurm_array_test: processes left: $left" >&2
  rm -rf "$work"
}
trap stop_cluster EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

show_logs() {
  local log
  for log in "$work"/log/* "$work"/tasks/*; do
    [ -f "$log" ] || continue
    echo "---- ${log#"$work"/}" >&2
    tail -n 60 "$log" >&2
  done
  [ -z "${SLURM_CONF:-}" ] || scontrol show node "$node" >&2 || true
}

fail_with_logs() {
  echo "slurm_array_test: $*" >&2
  show_logs
  exit 1
}

# Two ports no socket of this machine uses, picked at random so that runs side by side differ.
free_ports() {
  local used=() address port chosen=()
  while read -r _ address _; do
    [[ "$address" == *:* ]] && used+=($((16#${address##*:})))
  done < <(cat /proc/net/tcp /proc/net/tcp6 2> /dev/null)
  while [ ${#chosen[@]} -lt 2 ]; do
    port=$((20000 + RANDOM % 40000))
    [[ " ${used[*]} " == *" $port "* ]] && continue
    [[ " ${chosen[*]} " == *" $port "* ]] && continue
    chosen+=("$port")
  done
  echo "${chosen[@]}"
}

# Waits up to SECONDS for COMMAND to succeed, failing early when a daemon has died.
wait_for() {
  local seconds="$1" what="$2" pid deadline
  shift 2
  deadline=$((SECONDS + seconds))
  until "$@" > /dev/null 2>&1; do
    for pid in "${daemons[@]}"; do is_running "$pid" || fail_with_logs "a daemon stopped while waiting for the $what"; done
    [ $SECONDS -lt $deadline ] || fail_with_logs "no $what after ${seconds}s"
    sleep 0.2
  done
}

start_munge() {
  mkdir -m 755 "$work/munge"
  mungekey --create --keyfile="$work/munge/munge.key" > "$work/log/mungekey.log" 2>&1 ||
    fail_with_logs "mungekey could not make a key"
  munged --foreground --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
    --log-file="$work/log/munged.log" --pid-file="$work/munge/munged.pid" \
    --seed-file="$work/munge/munged.seed" > "$work/log/munged.out" 2>&1 &
  daemons+=($!)
  wait_for 10 "munge credential" \
    bash -c "munge -n -S '$work/munge/socket' | unmunge -S '$work/munge/socket'"
}

# One node under a name of its own at 127.0.0.1, so that the machine's hostname (which may not
# resolve in a container) matters only to the controller, which takes localhost as its own.
# A requeued job waits cred_expire seconds (120 by default) and then the next scheduling pass
# (60 s by default) before it starts again: both short here, so the retry takes seconds.
write_slurm_conf() {
  local user ports
  user="$(id -un)"
  read -r -a ports <<< "$(free_ports)"
  cat > "$conf" << EOF
ClusterName=svgfilter-test
SlurmctldHost=localhost
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket,cred_expire=5
SchedulerParameters=sched_interval=1
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=$node NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
}

node_is_idle() {
  [ "$(sinfo -h -n "$node" -o %T)" = idle ]
}

start_cluster() {
  mkdir -p "$work/log" "$work/state" "$work/spool"
  start_munge
  write_slurm_conf
  export SLURM_CONF="$conf"
  slurmctld -D -f "$conf" > "$work/log/slurmctld.out" 2>&1 &
  daemons+=($!)
  slurmd -D -f "$conf" -N "$node" > "$work/log/slurmd.out" 2>&1 &
  daemons+=($!)
  wait_for 30 "idle node" node_is_idle
}

# The fenced block of docs/scale-out.md whose first line starts with $1.
doc_block() {
  awk -v first="$1" '
    /^```/ { if (inside) exit; open = !open; head = open; next }
    head { head = 0; if (index($0, first) == 1) inside = 1 }
    inside { print }
  ' "$source/docs/scale-out.md" | grep . || fail "docs/scale-out.md has no block that starts with $1"
}

# A folder of drawings from the repository, in subfolders as a collection would be.
make_collection() {
  mkdir -p "$work/in"
  cp "$source/examples/demo.svg" "$work/in/"
  cp -r "$source/tests/render/geometry" "$source/tests/render/paint" "$work/in/"
  find "$work/in" -type f ! -name '*.svg' -delete
}

expected_outputs() {
  (cd "$work/in" && find . -name '*.svg' | sed 's/\.svg$/.png/' | sort)
}

actual_outputs() {
  [ ! -d "$work/out" ] || (cd "$work/out" && find . -type f | sort)
}

# "svgfilter: 4 rendered, ..." of each task's log, the last when a task ran more than once.
rendered_by_tasks() {
  local task log total=0 count
  for task in $(seq "$tasks"); do
    log="$work/tasks/$task.out"
    [ -f "$log" ] || fail_with_logs "task $task wrote no log"
    count="$(grep -Eo '^svgfilter: [0-9]+ rendered' "$log" | tail -n 1 | grep -Eo '[0-9]+')" ||
      fail_with_logs "task $task wrote no summary"
    total=$((total + count))
  done
  echo "$total"
}

# Every task of the array in state $2 with exit code 0 and $3 restarts.
check_tasks() {
  local job="$1" state="$2" restarts="$3" lines
  lines="$(scontrol show job -o "$job")"
  [ "$(grep -c "ArrayTaskId=" <<< "$lines")" -eq "$tasks" ] || fail_with_logs "not $tasks tasks: $lines"
  while read -r line; do
    [[ " $line " == *" JobState=$state "* && " $line " == *" ExitCode=0:0 "* &&
      " $line " == *" Restarts=$restarts "* ]] || fail_with_logs "a task did not complete: $line"
  done <<< "$lines"
}

tasks_done() {
  local lines
  lines="$(scontrol show job -o "$1")"
  ! grep -Eq 'JobState=(PENDING|RUNNING|CONFIGURING|COMPLETING|REQUEUED)' <<< "$lines"
}

run_array() {
  mkdir -p "$work/tasks"
  doc_block '#!/bin/bash' > "$work/render-array.sbatch"
  doc_block '# the inputs without an output' > "$work/check-outputs.sh"
  # shellcheck disable=SC2016 # the variables are the job script's
  grep -q -- '--shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --skip-existing' \
    "$work/render-array.sbatch" || fail "no job script in docs/scale-out.md"
  # One CPU a task, so that four tasks fit a machine of two cores (two at a time) as well.
  job="$(cd "$work" && PATH="$bin:$PATH" timeout 90 sbatch --parsable --wait --array=1-$tasks \
    --cpus-per-task=1 --output="$work/tasks/%a.out" render-array.sbatch in out)" ||
    fail_with_logs "the array did not complete (sbatch --wait: $?)"
  job="${job%%;*}"
}

start=$SECONDS
start_cluster
echo "slurm_array_test: cluster up in $((SECONDS - start))s"
make_collection
run_array
check_tasks "$job" COMPLETED 0
count="$(expected_outputs | wc -l)"
rendered="$(rendered_by_tasks)"
[ "$rendered" -eq "$count" ] || fail_with_logs "the tasks rendered $rendered of $count"
[ "$(actual_outputs)" = "$(expected_outputs)" ] ||
  fail_with_logs "outputs differ from inputs:
$(diff <(expected_outputs) <(actual_outputs))"
"$bin/svgfilter" render -r "$work/in" --out-dir "$work/one-machine" -j 2 2> /dev/null
diff -r "$work/one-machine" "$work/out" > /dev/null || fail_with_logs "the array's PNGs differ from one machine's"
missing="$(cd "$work" && bash check-outputs.sh in out)"
[ -z "$missing" ] || fail "the doc's check names outputs that are there: $missing"
echo "slurm_array_test: $count drawings in $tasks tasks after $((SECONDS - start))s"

# A retry: the removed output comes back, every other one is kept as it was.
touch "$work/before-requeue"
sleep 1 # so that what is written after is newer on any file system
rm "$work/out/paint/inherit.png"
missing="$(cd "$work" && bash check-outputs.sh in out)"
[ "$missing" = "./paint/inherit.png" ] || fail "the doc's check names '$missing', not ./paint/inherit.png"
scontrol requeue "$job" || fail_with_logs "scontrol requeue $job"
wait_for 60 "requeued tasks done" tasks_done "$job"
check_tasks "$job" COMPLETED 1
[ "$(actual_outputs)" = "$(expected_outputs)" ] || fail_with_logs "the requeued tasks left outputs missing"
[ "$(cd "$work/out" && find . -type f -newer "$work/before-requeue")" = "./paint/inherit.png" ] ||
  fail_with_logs "the requeued tasks rendered more than the missing file"
rendered="$(rendered_by_tasks)"
[ "$rendered" -eq 1 ] || fail_with_logs "the requeued tasks rendered $rendered files, not 1"
echo "slurm_array_test: passed in $((SECONDS - start))s"
