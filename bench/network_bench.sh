#!/usr/bin/env bash
# A network of the marine spray study (10^5 samples each): 1 000 elements on
# this machine on 2 threads, the same through a Slurm cluster of this
# machine (tasks sized as durhost sizes them), and 200 elements for the peak
# memory beside 1 000's. Prints elements per second and peak memory.
#
#   network_bench.sh DURHOST WORKDIR
set -euo pipefail
durhost=$(realpath "$1")
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/lib/slurm_cluster.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$here/../examples/studies/marine_spray_chloride.toml" base.toml
make_network() {  # elements -> NAME.toml
    python3 - "$1" <<'PY'
import sys
n = int(sys.argv[1])
rows = ["id,age,service_life,cover.mean,cs.mean"]
for k in range(n):
    rows.append(f"E{k:05d},{5 + k % 50},{60 + k % 41},{38 + k % 23},{1.5 + (k % 13) / 4:.2f}")
open(f"elements{n}.csv", "w").write("\n".join(rows) + "\n")
open(f"network{n}.toml", "w").write(f'study = "base.toml"\nelements = "elements{n}.csv"\nhorizon = 40\n')
PY
}
make_network 200
make_network 1000
timed() {  # label elements command... -> a row of the table
    local label=$1 n=$2
    shift 2
    /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null
    read -r wall kb < time.txt
    awk -v l="$label" -v n="$n" -v w="$wall" -v kb="$kb" \
        'BEGIN { printf "| %-34s | %8d | %8.1f | %10.2f | %8.0f |\n", l, n, w, n / w, kb / 1024 }'
}
echo "machine: $(nproc) cores"
printf '| %-34s | %8s | %8s | %10s | %8s |\n' run elements "wall s" elements/s "peak MB"
printf '|------------------------------------|----------|----------|------------|----------|\n'
timed "here, 2 threads" 200 "$durhost" network network200.toml -o local200 --threads 2 --quiet
timed "here, 2 threads" 1000 "$durhost" network network1000.toml -o local1000 --threads 2 --quiet
trap 'slurm_cluster_stop' EXIT
if ! slurm_cluster_start "$work/cluster"; then
    echo "(no Slurm cluster on this machine: the Slurm row is left out)"
    exit 0
fi
slurm_run() {  # label -o [--elements-per-task K]
    local label=$1 folder=$2
    shift 2
    local start end submitted tasks per_task
    start=$(date +%s.%N)
    submitted=$("$durhost" network network1000.toml --slurm -o "$folder" "$@" 2>/dev/null)
    tasks=$(echo "$submitted" | awk '/^job array/ {print $4}')
    per_task=$(echo "$submitted" | awk '/^job array/ {print $9}')
    while [ ! -e "$folder/network.csv" ] || squeue --noheader --format=%i | grep -q .; do
        sleep 0.2
    done
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v l="Slurm here, $label: $tasks tasks of $per_task" \
        'BEGIN { printf "| %-34s | %8d | %8.1f | %10.2f | %8s |\n", l, 1000, e - s, 1000 / (e - s), "-" }'
}
slurm_run "K timed" slurm_timed
slurm_run "K 100" slurm_100 --elements-per-task 100
