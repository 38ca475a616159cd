# The generic part of scripts/test.sh, to be sourced: it runs stages, keeps
# their logs and counts, and prints the summary. The sourcing script sets
# $logs (an empty folder for the logs) before it runs a stage.
#
#   run_stage NAME COMMAND...   runs the command (a function) as stage NAME,
#                               its output on the terminal and in
#                               $logs/NAME.log
#   skip_stage NAME REASON      notes a stage that does not run, and why
#   record PASSED FAILED SKIPPED
#                               adds to the counts of the running stage
#   run_ctest NAME OPTION...    runs ctest with these options (a preset) and
#                               records its counts from its JUnit report
#                               ($logs/NAME.xml)
#   rerun_failed NAME OPTION... runs the tests that failed in run_ctest NAME
#                               once more, and records those that passed now
#                               as passed, from the JUnit report of this run
#                               ($logs/NAME-again.xml); the summary names
#                               each of them
#   print_summary               the stages, run or skipped and why, the tests
#                               that needed a second run, and a last line
#                               "N passed, M failed"; fails if a stage failed
#
# A stage that fails without a failed test of its own (a build that breaks,
# a check that stops the script) counts as one failed test.

summary=()
total_passed=0
total_failed=0
any_failed=false

record() { echo "$1 $2 $3" >>"$counts"; }

# The value of a count of the first <testsuite> of a JUnit report.
junit_count() {
  grep -m 1 -o "$1=\"[0-9]*\"" "$2" | tr -dc 0-9
}

# The tests of a JUnit report that passed, as "passed failed skipped".
junit_counts() {
  local tests failures skipped disabled
  tests=$(junit_count tests "$1")
  failures=$(junit_count failures "$1")
  skipped=$(junit_count skipped "$1")
  disabled=$(junit_count disabled "$1")
  echo "$((tests - failures - skipped - disabled)) $failures $((skipped + disabled))"
}

run_ctest() {
  local report="$logs/$1.xml" status=0 passed failed skipped
  shift
  ctest "$@" -j "$(nproc)" --output-junit "$report" || status=$?
  if [ -f "$report" ]; then
    read -r passed failed skipped < <(junit_counts "$report")
    record "$passed" "$failed" "$skipped"
  fi
  return "$status"
}

rerun_failed() {
  local name=$1 report="$logs/$1-again.xml" status=0 passed failed skipped
  shift
  ctest "$@" -j "$(nproc)" --rerun-failed --output-junit "$report" ||
    status=$?
  if [ -f "$report" ]; then
    read -r passed failed skipped < <(junit_counts "$report")
    record "$passed" "-$passed" 0
    sed -n 's/^.*<testcase name="\([^"]*\)".* status="run".*$/\1/p' "$report" |
      sed "s/^/$name: /" >>"$logs/retried"
  fi
  return "$status"
}

run_stage() {
  local name=$1 status=0
  shift
  counts="$logs/$name.counts"
  : >"$counts"
  printf '\n=== %s\n' "$name"
  local started=$SECONDS
  # errexit holds inside the stage only when the stage is not the left side
  # of a || or &&: its status is taken from PIPESTATUS instead.
  set +e
  (
    set -e
    "$@"
  ) 2>&1 | tee "$logs/$name.log"
  status=${PIPESTATUS[0]}
  set -e
  local passed=0 failed=0 skipped=0 p f s
  while read -r p f s; do
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + s))
  done <"$counts"
  [ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
  local result=passed
  if [ "$status" -ne 0 ]; then
    result=FAILED
    any_failed=true
  fi
  summary+=("$(printf '%-13s %-8s %d passed, %d failed, %d skipped, %d s' \
    "$name" "$result" "$passed" "$failed" "$skipped" $((SECONDS - started)))")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  return 0
}

skip_stage() {
  local name=$1 reason=$2
  printf '\n=== %s: skipped, %s\n' "$name" "$reason"
  summary+=("$(printf '%-13s %-8s %s' "$name" skipped "$reason")")
}

print_summary() {
  printf '\n=== Summary (logs in %s)\n' "$logs"
  printf '%s\n' "${summary[@]}"
  if [ -s "$logs/retried" ]; then
    echo "Passed only when run again (wine's flakes, see the stage's log):"
    sed 's/^/  /' "$logs/retried"
  fi
  echo "$total_passed passed, $total_failed failed"
  ! $any_failed
}
