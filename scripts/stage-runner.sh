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
#                               ($logs/NAME.xml); a test that passed only
#                               when run again is named in the summary
#   print_summary               the stages, run or skipped and why, the tests
#                               that needed a second run, and a last line
#                               "N passed, M failed"; fails if a stage failed
#
# A stage that fails without a failed test of its own (a build that breaks,
# a check that stops the script) counts as one failed test.

summary=()
retried=()
total_passed=0
total_failed=0
any_failed=false

record() { echo "$1 $2 $3" >>"$counts"; }

# The value of a count of the first <testsuite> of a JUnit report.
junit_count() {
  grep -m 1 -o "$1=\"[0-9]*\"" "$2" | tr -dc 0-9
}

run_ctest() {
  local name=$1 report="$logs/$1.xml" output="$logs/$1.ctest" status=0
  shift
  ctest "$@" -j "$(nproc)" --output-junit "$report" 2>&1 | tee "$output" ||
    status=$?
  if [ -f "$report" ]; then
    local tests failures skipped disabled
    tests=$(junit_count tests "$report")
    failures=$(junit_count failures "$report")
    skipped=$(junit_count skipped "$report")
    disabled=$(junit_count disabled "$report")
    record $((tests - failures - skipped - disabled)) "$failures" \
      $((skipped + disabled))
  fi
  # A run again of a test is a line of its own without the "N/M " of the
  # first run; one that passed is a flake, which must be seen.
  sed -n 's/^ \{4,\}Test  *#[0-9]*: \([^ ]*\) .* Passed .*/\1/p' "$output" |
    sed "s/^/$name: /" >>"$logs/retried"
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
