#!/usr/bin/env bash
# Several Windows processes report into the plug-ins' logs at once, under
# Wine, each calling every export named in turn: in each log every line
# arrives whole (CR LF), none is lost, none is mixed with another.
#   log_processes.sh WINE LOG_WRITER_EXE CALLS EXPORT=LOG...
set -euo pipefail
wine="$1" writer="$2" calls="$3"
shift 3
positions=(3 4 7)
exports=()
logs=()
for pair in "$@"; do
    exports+=("${pair%%=*}")
    logs+=("${pair#*=}")
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$writer" "$(dirname "$writer")"/*.dll "$scratch"/
cd "$scratch"

pids=()
for p in "${positions[@]}"; do
    "$wine" "./$(basename "$writer")" "$p" "$calls" "${exports[@]}" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

status=0
expected_total=$(( ${#positions[@]} * calls ))
for log in "${logs[@]}"; do
    total=$(grep -c $'\r$' "$log" || true)
    lines=$(wc -l < "$log")
    if [ "$total" -ne "$expected_total" ] || [ "$lines" -ne "$expected_total" ]; then
        echo "FAIL: $log: $lines lines, $total ending in CR LF; expected $expected_total"
        status=1
    fi
    for p in "${positions[@]}"; do
        n=$(grep -c "^$p\. variable \"[^\"]*\" is not correct ([^)]*), "$'\r$' "$log" || true)
        if [ "$n" -ne "$calls" ]; then
            echo "FAIL: $log: $n whole lines for position $p, expected $calls"
            status=1
        fi
    done
    mixed=$(grep -c 'variable.*variable' "$log" || true)
    if [ "$mixed" -ne 0 ]; then
        echo "FAIL: $log: $mixed mixed lines"
        status=1
    fi
    [ "$status" -eq 0 ] && echo "ok: $expected_total whole lines from ${#positions[@]} processes into $log"
done
exit "$status"
