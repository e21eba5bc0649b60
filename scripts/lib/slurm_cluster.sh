# A Slurm cluster of one machine for the tests and benchmarks: munged,
# slurmctld and slurmd from Debian's packages, everything they keep in one
# temporary folder, listening on loopback only, stopped by the process ids
# started here. Source it, then:
#
#   slurm_cluster_start DIR   # sets SLURM_CONF; returns 1 where it cannot run
#   slurm_cluster_stop        # stops the daemons it started, by their ids
#
# Runs as root (slurmd starts the jobs as their users).

SLURM_CLUSTER_PIDS=""

slurm_cluster_stop() {
    local pid
    # The jobs first, so that slurmd's job steps end with them.
    if [ -n "$SLURM_CLUSTER_PIDS" ] && [ -n "${SLURM_CONF:-}" ]; then
        scancel --full --signal=KILL --user=root 2>/dev/null || true
        for _ in $(seq 50); do
            squeue --noheader --states=RUNNING,COMPLETING --format=%i 2>/dev/null | grep -q . || break
            sleep 0.2
        done
    fi
    for pid in $SLURM_CLUSTER_PIDS; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $SLURM_CLUSTER_PIDS; do
        # Up to 10 s for each to end, then for good.
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        kill -9 "$pid" 2>/dev/null || true
    done
    SLURM_CLUSTER_PIDS=""
}

# A free TCP port on loopback, from the kernel.
slurm_free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

slurm_cluster_start() {
    local dir=$1
    command -v slurmctld >/dev/null && command -v slurmd >/dev/null && command -v munged >/dev/null || return 1
    mkdir -p "$dir/state" "$dir/spool" "$dir/munge" "$dir/log"
    chmod 711 "$dir/munge"
    # A key of this cluster's own, not the machine's.
    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
    chmod 400 "$dir/munge/munge.key"
    munged --force --foreground --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/munge/munged.seed" >"$dir/log/munged.out" 2>&1 &
    SLURM_CLUSTER_PIDS="$!"
    local cpus memory node ctld_port node_port
    cpus=$(nproc)
    memory=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2 ))
    node=durnode
    ctld_port=$(slurm_free_port)
    node_port=$(slurm_free_port)
    cat > "$dir/slurm.conf" <<CONF
ClusterName=durtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
SchedulerParameters=sched_interval=1
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MinJobAge=600
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=5
NodeName=$node NodeHostname=$(hostname) NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=durtest Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$dir/slurm.conf
    # munged must answer before the daemons authenticate.
    for _ in $(seq 50); do [ -S "$dir/munge/munge.socket" ] && break; sleep 0.1; done
    slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
    SLURM_CLUSTER_PIDS="$SLURM_CLUSTER_PIDS $!"
    slurmd -D -N "$node" -f "$SLURM_CONF" >"$dir/log/slurmd.out" 2>&1 &
    SLURM_CLUSTER_PIDS="$SLURM_CLUSTER_PIDS $!"
    # Ready when the node takes jobs.
    for _ in $(seq 150); do
        if sinfo --noheader --format=%T 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then
            return 0
        fi
        sleep 0.2
    done
    echo "slurm: the node did not come up; see $dir/log" >&2
    tail -5 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" >&2 2>/dev/null || true
    return 1
}
