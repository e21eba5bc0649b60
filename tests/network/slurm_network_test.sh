#!/usr/bin/env bash
# A 200-element network through a Slurm cluster of this machine against the
# same network run here: byte for byte the same results (dates aside). One
# task is killed mid-run; --status must count its elements failed, and a
# rerun of --slurm must submit that task alone and complete the network.
#
#   slurm_network_test.sh DURHOST WORKDIR
#
# Exits 0 on success, 1 on a failure, 77 where Slurm cannot run here.
set -euo pipefail
durhost=$(realpath "$1")
work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/slurm_cluster.sh"

rm -rf "$work"
mkdir -p "$work/inputs/inspections" "$work/local" "$work/slurm"
trap 'slurm_cluster_stop' EXIT
if ! slurm_cluster_start "$work/cluster"; then
    echo "slurm network test: SKIPPED: a Slurm cluster cannot be started on this machine"
    exit 77
fi

cd "$work/inputs"
cat > base.toml <<'TOML'
export = "Mirkast_ti"
samples = 50000
method = "lhs"
seed = 11
target_beta = 1.3
time = { start = 0, end = 100, step = 1 }
[inputs]
cover = { dist = "normal", mean = 50, sd = 8 }
cs    = { dist = "lognormal", mean = 3.0, sd = 0.9 }
cth   = { dist = "truncated_normal", mean = 0.6, sd = 0.15, min = 0.2, max = 1.2 }
csat = 10
D0 = 2.03e-9
w = { dist = "normal", mean = 165, sd = 6 }
c = { dist = "normal", mean = 360, sd = 12 }
TOML
python3 - <<'PY'
rows = ["id,x,y,age,service_life,cover.mean,cs.mean,evidence_file"]
for k in range(200):
    evidence = ""
    if k % 25 == 3:
        evidence = f"inspections/E{k:03d}.csv"
        with open(evidence, "w") as f:
            f.write(f"age,value,sd\n{20 + k % 7},{12 + k % 9},3\n")
    rows.append(f"E{k:03d},{k % 20 * 50},{k // 20 * 40},{20 + k % 7},{60 + k % 41},{40 + k % 17},"
                f"{2 + (k % 11) / 5:.2f},{evidence}")
open("elements.csv", "w").write("\n".join(rows) + "\n")
PY
printf 'study = "base.toml"\nelements = "elements.csv"\nyear = 2026\nhorizon = 30\n' > network.toml

echo "local run"
(cd "$work/local" && "$durhost" network ../inputs/network.toml -o results --threads 2 --quiet)

cd "$work/slurm"
submitted=$("$durhost" network ../inputs/network.toml --slurm -o results --elements-per-task 20)
echo "$submitted"
array=$(echo "$submitted" | awk '/^job array/ {sub(":", "", $3); print $3}')

# Kill a task once one runs, as a crash would: no chance to clean up.
killed=""
for _ in $(seq 600); do
    victim=$(squeue --noheader --array --jobs="$array" --states=RUNNING --format=%i 2>/dev/null | head -1)
    if [ -n "$victim" ] && scancel --signal=KILL --full "$victim" 2>/dev/null; then
        killed=$victim
        break
    fi
    sleep 0.05
done
[ -n "$killed" ] || { echo "FAIL: no task of $array could be killed while it ran"; exit 1; }
echo "killed task $killed"
# Wait for the array to end; its gather job waits for ever.
for _ in $(seq 600); do
    squeue --noheader --array --jobs="$array" --format=%i 2>/dev/null | grep -q . || break
    sleep 0.2
done
status=$("$durhost" network ../inputs/network.toml --status -o results)
echo "$status"
echo "$status" | grep -qE ' [1-9][0-9]* failed' || { echo "FAIL: --status counts no failed element"; exit 1; }
[ ! -e results/network.csv ] || { echo "FAIL: the network was collected with a task missing"; exit 1; }

rerun=$("$durhost" network ../inputs/network.toml --slurm -o results)
echo "$rerun"
echo "$rerun" | grep -q ': 1 tasks of' || { echo "FAIL: the rerun did not submit the killed task alone"; exit 1; }
for _ in $(seq 900); do
    [ -e results/network.csv ] && ! squeue --noheader --format=%i 2>/dev/null | grep -q . && break
    sleep 0.2
done
[ -e results/network.csv ] || { echo "FAIL: the rerun did not complete the network"; cat results/slurm/logs/* | tail -20; exit 1; }
"$durhost" network ../inputs/network.toml --status -o results | grep -q ' 200 done' \
    || { echo "FAIL: --status does not count 200 done"; exit 1; }

python3 - "$work/local/results" "$work/slurm/results" <<'PY'
import json, os, sys, zipfile
local, slurm = sys.argv[1], sys.argv[2]
def dated(value):
    """A JSON document without its dates and timings."""
    if isinstance(value, dict):
        return {k: dated(v) for k, v in value.items() if k not in ("date", "elapsed_seconds")}
    if isinstance(value, list):
        return [dated(v) for v in value]
    return value
def content(path):
    if path.endswith(".json"):
        return dated(json.load(open(path)))
    if path.endswith(".xlsx"):
        with zipfile.ZipFile(path) as z:
            return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}
    return open(path, "rb").read()
files = []
for root, dirs, names in os.walk(local):
    dirs[:] = [d for d in dirs if not d.startswith(".")]
    files += [os.path.relpath(os.path.join(root, n), local) for n in names if not n.startswith(".")]
theirs = []
for root, dirs, names in os.walk(slurm):
    dirs[:] = [d for d in dirs if d != "slurm" and not d.startswith(".")]
    theirs += [os.path.relpath(os.path.join(root, n), slurm) for n in names if not n.startswith(".")]
if sorted(files) != sorted(theirs):
    print("FAIL: different files:", sorted(set(files) ^ set(theirs))[:10]); sys.exit(1)
differ = [f for f in files if content(os.path.join(local, f)) != content(os.path.join(slurm, f))]
if differ:
    print("FAIL: differ from the local run:", differ[:10]); sys.exit(1)
leftovers = [n for n in os.listdir(os.path.join(slurm, "elements")) if n.startswith(".")]
if leftovers:
    print("FAIL: left over:", leftovers); sys.exit(1)
print(f"slurm network test: {len(files)} files identical to the local run's (dates aside)")
PY
