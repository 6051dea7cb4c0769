#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zarvo-dev test on the tiny language in tests/dev/test/, each case in a
# scratch copy of it. Expected outputs are written out here by hand.
#
#   check_test_command.sh ZARVO_DEV CASE
#
# CASE is one of pass, failures, report-formats, update, cover, at-once.
# Every case needs nasm and dosbox and is skipped (exit 77) when either is
# missing.
source "$(dirname "$0")/../common.sh"

if [[ $# -ne 2 ]]; then
  echo "usage: $0 ZARVO_DEV CASE" >&2
  exit 2
fi
dev=$(realpath "$1")
case_name=$2
here=$(dirname "$(realpath "$0")")

make_scratch check_test
fail_label=$case_name
failure_shows=(out err)

# The standard output must be what the here-document on standard input says.
expect_output() {
  cat >"$scratch/expected"
  cmp -s "$scratch/out" "$scratch/expected" ||
    { diff "$scratch/expected" "$scratch/out" >&2 || true; fail "standard output differs ($1)"; }
}

expect_no_errors() {
  [[ ! -s "$scratch/err" ]] || fail "standard error is not empty ($1): $(cat "$scratch/err")"
}

have_dos_tools || skip "nasm or dosbox not found: $case_name skipped"

mkdir "$scratch/w"
cp "$here"/test/* "$scratch/w/"
# The cases rewrite the copies, which are read-only when the source is.
chmod -R u+w "$scratch/w"
cd "$scratch/w"

# The failing tests the cases share: each differs from its program in one way.
make_failures() {
  printf 'Hello,\ttests!\r\n\xe9' >hello.out
  printf '7\n' >code.exit
  printf 'fails.t:2: error: error 5\n' >fails.err
  printf 'say hi\nno rule takes this\n' >unexpected.t
  printf '' >unexpected.out
  printf 'undefined\nexit 00\n' >nasm.t
  printf '0\n' >nasm.exit
}

case $case_name in
pass)
  before=$(ls -A)
  for jobs in 1 4; do
    run "$dev" test -j "$jobs"
    expect_exit 0 "-j $jobs"
    expect_output "-j $jobs" <<'EOF'
PASS code
PASS echo
PASS fails
PASS hello
PASS tail
5 passed, 0 failed
EOF
    expect_no_errors "-j $jobs"
  done
  # A test of a compile error leaves no temporary files behind, nor does any.
  [[ $(ls -A) == "$before" ]] || fail "the tests left files behind: $(ls -A)"
  # From another folder, with a folder and a source named, each test once.
  cd "$scratch"
  run "$dev" test -j2 w/hello.t w ./w/tail.t
  expect_exit 0 "PATHs from another folder"
  expect_output "PATHs from another folder" <<'EOF'
PASS w/code
PASS w/echo
PASS w/fails
PASS w/hello
PASS w/tail
5 passed, 0 failed
EOF
  # A folder without tests, and a source named without expected files.
  mkdir empty
  run "$dev" test empty
  expect_exit 0 "a folder without tests"
  printf '0 passed, 0 failed\n' | expect_output "a folder without tests"
  grep -q '^zarvo-dev: no tests found' "$scratch/err" || fail "no word that no test was found"
  cp w/hello.t w/new.t
  run "$dev" test w/new.t
  expect_exit 1 "a source without expected files"
  expect_output "a source without expected files" <<'EOF'
FAIL w/new: no expected result ('w/new.out', 'w/new.exit' or 'w/new.err')
0 passed, 1 failed
EOF
  # In a folder such sources are skipped: counted, and named with -v. One
  # named as well is a test, not skipped.
  mkdir w/sub
  cp w/hello.t w/sub/other.t
  ln -s ../t.def w/sub/t.def
  run "$dev" test -j 2 w
  expect_exit 0 "a folder with sources without expected files"
  expect_output "a folder with sources without expected files" <<'EOF'
PASS w/code
PASS w/echo
PASS w/fails
PASS w/hello
PASS w/tail
skipped 2 sources without an expected result (-v names them)
5 passed, 0 failed
EOF
  # A folder that cannot be read is named, not passed over; a file that
  # cannot be read fails its test. As root only nobody is refused.
  mkdir w/locked
  cp w/hello.t w/hello.out w/locked/
  chmod 000 w/locked w/echo.out
  as_user=()
  if [[ $(id -u) == 0 ]]; then
    chmod 755 "$scratch" w w/sub
    chmod 644 w/*.*
    chmod 000 w/echo.out
    mkdir -m 1777 "$scratch/tmp"
    cp "$dev" "$scratch/zarvo-dev-copy"
    as_user=(env TMPDIR="$scratch/tmp" setpriv --reuid=65534 --regid=65534 --clear-groups
             "$scratch/zarvo-dev-copy")
    "${as_user[@]}" --version >/dev/null 2>&1 || as_user=()
  else
    as_user=("$dev")
  fi
  if [[ ${#as_user[@]} -gt 0 ]]; then
    run "${as_user[@]}" test -j 2 w/echo.t w/hello.t w
    expect_exit 1 "an unreadable folder and file"
    grep -qx "FAIL w/echo: cannot read 'w/echo.out': Permission denied" "$scratch/out" ||
      fail "no FAIL for an unreadable file: $(cat "$scratch/out")"
    grep -qx "zarvo-dev: cannot read the folder 'w/locked': Permission denied; the tests in it are left out" \
      "$scratch/err" || fail "no word on the unreadable folder: $(cat "$scratch/err")"
  else
    echo "cannot run as nobody here: the unreadable folder is not checked"
  fi
  chmod 755 w/locked
  chmod 644 w/echo.out
  rm -r w/locked
  run "$dev" test -v --tap w/code.t w w/new.t
  expect_exit 1 "-v with TAP"
  grep -qx 'not ok 5 - w/new' "$scratch/out" || fail "w/new named is no test: $(cat "$scratch/out")"
  tail -n 3 "$scratch/out" >"$scratch/tail"
  mv "$scratch/tail" "$scratch/out"
  expect_output "-v with TAP" <<'EOF'
# SKIP w/sub/other.t: no expected result ('w/sub/other.out', 'w/sub/other.exit' or 'w/sub/other.err')
# skipped 1 source without an expected result
# 5 passed, 1 failed
EOF
  ;;
failures)
  make_failures
  # Two sources of one NAME: whose NAME.out is it?
  cp t.def u.def
  cp tail.t tail.u
  run "$dev" test -j 8
  expect_exit 1 "failing tests"
  expect_output "failing tests" <<'EOF'
FAIL code: exit code 42, expected 7
PASS echo
FAIL fails: the compile error differs
--- fails.err
+++ compile error
@@ -1 +1 @@
-fails.t:2: error: error 5
+fails.t:3: error: error 5
FAIL hello: output differs
--- hello.out
+++ output
@@ -1,2 +1 @@
-Hello,\ttests!\r
-\xE9
\ No newline at end of file
+Hello, tests!\r
FAIL nasm: NASM rejected the assembly
FAIL tail: the expected files of tail stand beside more than one source (tail.t, tail.u)
FAIL tail: the expected files of tail stand beside more than one source (tail.t, tail.u)
FAIL unexpected: compile error: unexpected.t:2: error: error 5
1 passed, 7 failed
EOF
  # Standard error holds NASM's message, at the program's line, and the
  # reports of the compile errors, each with its statement.
  grep -q '^nasm\.t:1: error: ' "$scratch/err" || fail "no NASM message at nasm.t:1"
  grep -qx "  in statement 'no such statement'" "$scratch/err" || fail "no report for fails"
  grep -qx "  in statement 'no rule takes this'" "$scratch/err" || fail "no report for unexpected"
  # A program that never ends, alone, so that the short timeout is its own;
  # --update cannot mend it.
  printf 'hang\n' >hang.t
  printf '' >hang.out
  run "$dev" test --timeout 1 --update hang.t
  expect_exit 1 "a program that hangs"
  expect_output "a program that hangs" <<'EOF'
FAIL hang: did not finish within 1 s
0 passed, 1 failed
not updated hang: did not finish within 1 s
EOF
  ;;
report-formats)
  run "$dev" test --tap
  expect_exit 0 "TAP, all passing"
  expect_output "TAP, all passing" <<'EOF'
TAP version 13
1..5
ok 1 - code
ok 2 - echo
ok 3 - fails
ok 4 - hello
ok 5 - tail
# 5 passed, 0 failed
EOF
  printf 'Hello,\ttests!\r\n' >hello.out
  printf '7\n' >code.exit
  run "$dev" test --tap -j 3
  expect_exit 1 "TAP, two failing"
  expect_output "TAP, two failing" <<'EOF'
TAP version 13
1..5
not ok 1 - code
  ---
  message: "exit code 42, expected 7"
  ...
ok 2 - echo
ok 3 - fails
not ok 4 - hello
  ---
  message: "output differs"
  diff: |
    --- hello.out
    +++ output
    @@ -1 +1 @@
    -Hello,\ttests!\r
    +Hello, tests!\r
  ...
ok 5 - tail
# 3 passed, 2 failed
EOF
  run "$dev" test --junit 'report <1>.xml'
  expect_exit 1 "JUnit"
  grep -q '<testsuite name="zarvo-dev test" tests="5" failures="2" errors="0"' 'report <1>.xml' ||
    fail "the JUnit counts are wrong: $(cat 'report <1>.xml')"
  grep -q '<testcase name="hello" classname="." time="[0-9.]*">' 'report <1>.xml' ||
    fail "no failing testcase hello"
  grep -q '<failure message="exit code 42, expected 7">' 'report <1>.xml' || fail "no failure of code"
  grep -qF -- '-Hello,\ttests!\r' 'report <1>.xml' || fail "no diff in the failure of hello"
  if command -v xmllint >/dev/null; then
    xmllint --noout 'report <1>.xml' || fail "the JUnit report is not well-formed XML"
  else
    skip_part "xmllint not found: the JUnit report is not parsed"
  fi
  ;;
update)
  # Passing tests: nothing shown, nothing written.
  sums=$(md5sum ./*)
  run "$dev" test --update
  expect_exit 0 "--update with every test passing"
  [[ $(md5sum ./*) == "$sums" ]] || fail "--update changed files when all passed"
  ! grep -q '^\(update\|create\|remove\) ' "$scratch/out" || fail "--update listed changes when all passed"
  # Failing tests: each change is shown, then made; what cannot be mended
  # (NASM's error) is named and left alone.
  make_failures
  chmod 0640 hello.out
  mkdir kept
  mv code.exit kept/
  ln -s kept/code.exit code.exit
  printf 'text hi Hi\nsay hi\nexit 00\n' >fails.t
  run "$dev" test --update
  expect_exit 1 "--update with tests it cannot mend"
  expect_output "--update" <<'EOF'
FAIL code: exit code 42, expected 7
PASS echo
FAIL fails: compiled without the error 'fails.err' expects
FAIL hello: output differs
FAIL nasm: NASM rejected the assembly
PASS tail
FAIL unexpected: compile error: unexpected.t:2: error: error 5
2 passed, 5 failed
update code.exit
--- code.exit
+++ code.exit (new)
@@ -1 +1 @@
-7
+42
remove fails.err
--- fails.err
+++ fails.err (removed)
@@ -1 +0,0 @@
-fails.t:2: error: error 5
create fails.out
--- fails.out
+++ fails.out (new)
@@ -0,0 +1 @@
+Hi\r
update hello.out
--- hello.out
+++ hello.out (new)
@@ -1,2 +1 @@
-Hello,\ttests!\r
-\xE9
\ No newline at end of file
+Hello, tests!\r
not updated nasm: NASM rejected the assembly
create unexpected.err
--- unexpected.err
+++ unexpected.err (new)
@@ -0,0 +1 @@
+unexpected.t:2: error: error 5
EOF
  [[ $(stat -c %a hello.out) == 640 ]] || fail "hello.out lost its mode"
  [[ -L code.exit && $(cat kept/code.exit) == 42 ]] || fail "the link code.exit was not written through"
  [[ -z $(find . -name '.*.??????') ]] || fail "--update left temporary files: $(ls -A)"
  rm nasm.*
  run "$dev" test
  expect_exit 0 "after --update"
  # Sources named without expected files become tests: NAME.out, NAME.exit
  # only for a code that is not 0, NAME.err alone for a compile error.
  cp hello.t new.t
  cp code.t newcode.t
  printf 'say hi\nno rule takes this\n' >newfails.t
  run "$dev" test --update new.t newcode.t newfails.t
  expect_exit 0 "--update of new sources"
  expect_output "--update of new sources" <<'EOF'
FAIL new: no expected result ('new.out', 'new.exit' or 'new.err')
FAIL newcode: no expected result ('newcode.out', 'newcode.exit' or 'newcode.err')
FAIL newfails: compile error: newfails.t:2: error: error 5
0 passed, 3 failed
create new.out
--- new.out
+++ new.out (new)
@@ -0,0 +1 @@
+Hello, tests!\r
create newcode.out
create newcode.exit
--- newcode.exit
+++ newcode.exit (new)
@@ -0,0 +1 @@
+42
create newfails.err
--- newfails.err
+++ newfails.err (new)
@@ -0,0 +1 @@
+newfails.t:2: error: error 5
EOF
  [[ -f new.out && ! -e new.exit && -f newcode.out && ! -s newcode.out && $(cat newcode.exit) == 42 &&
    -f newfails.err && ! -e newfails.out && ! -e newfails.exit ]] ||
    fail "--update wrote other files for new sources: $(ls new*)"
  run "$dev" test new.t newcode.t newfails.t
  expect_exit 0 "the new sources' tests"
  ;;
cover)
  # What each rule took over the tests, between the results and the closing
  # line, summed in the tests' order whatever the number at once.
  for jobs in 1 4; do
    run "$dev" test --cover -j "$jobs"
    expect_exit 0 "--cover -j $jobs"
    expect_output "--cover -j $jobs" <<'EOF'
PASS code
PASS echo
PASS fails
PASS hello
PASS tail
t.def:6: 1 '@text (%s) (%x)'
t.def:11: 2 '!say (%s)'
t.def:18: 1 '!echo'
t.def:36: 1 '@buffer'
t.def:41: 1 '!tail'
t.def:51: note: rule '!hang' took no statement of these sources [-Wunused-rule]
t.def:56: note: rule '!undefined' took no statement of these sources [-Wunused-rule]
t.def:61: 4 '!exit (%s)'
t.def:66: 1 '!'
5 passed, 0 failed
EOF
    expect_no_errors "--cover -j $jobs"
  done
  # The same lines as cover prints over the same sources.
  "$dev" cover ./*.t >"$scratch/cover" 2>/dev/null || true
  grep -v -e '^PASS ' -e ' passed, ' "$scratch/out" | cmp -s - "$scratch/cover" ||
    fail "test --cover and cover differ: $(diff "$scratch/cover" <(grep -v -e '^PASS ' -e ' passed, ' "$scratch/out"))"
  # Failing tests count up to where they stopped (unexpected: its first
  # statement), and tests that never ran (the two of NAME tail, so u.def is
  # never read) not at all. With TAP every line is a comment.
  make_failures
  cp t.def u.def
  cp tail.t tail.u
  run "$dev" test --cover --tap -j 4 code.t nasm.t tail.t tail.u unexpected.t
  expect_exit 1 "--cover --tap over failing tests"
  expect_output "--cover --tap over failing tests" <<'EOF'
TAP version 13
1..5
not ok 1 - code
  ---
  message: "exit code 42, expected 7"
  ...
not ok 2 - nasm
  ---
  message: "NASM rejected the assembly"
  ...
not ok 3 - tail
  ---
  message: "the expected files of tail stand beside more than one source (tail.t, tail.u)"
  ...
not ok 4 - tail
  ---
  message: "the expected files of tail stand beside more than one source (tail.t, tail.u)"
  ...
not ok 5 - unexpected
  ---
  message: "compile error: unexpected.t:2: error: error 5"
  ...
# t.def:6: note: rule '@text (%s) (%x)' took no statement of these sources [-Wunused-rule]
# t.def:11: 1 '!say (%s)'
# t.def:18: note: rule '!echo' took no statement of these sources [-Wunused-rule]
# t.def:36: note: rule '@buffer' took no statement of these sources [-Wunused-rule]
# t.def:41: note: rule '!tail' took no statement of these sources [-Wunused-rule]
# t.def:51: note: rule '!hang' took no statement of these sources [-Wunused-rule]
# t.def:56: 1 '!undefined'
# t.def:61: 2 '!exit (%s)'
# t.def:66: note: rule '!' took no statement of these sources [-Wunused-rule]
# 0 passed, 5 failed
EOF
  # From another folder, each test compiled in its own: the definition by
  # its path from here; --update's list still comes after the closing line.
  cd "$scratch"
  run "$dev" test --cover --update w/code.t
  expect_exit 0 "--cover --update from another folder"
  expect_output "--cover --update from another folder" <<'EOF'
FAIL w/code: exit code 42, expected 7
w/t.def:6: note: rule '@text (%s) (%x)' took no statement of these sources [-Wunused-rule]
w/t.def:11: note: rule '!say (%s)' took no statement of these sources [-Wunused-rule]
w/t.def:18: note: rule '!echo' took no statement of these sources [-Wunused-rule]
w/t.def:36: note: rule '@buffer' took no statement of these sources [-Wunused-rule]
w/t.def:41: note: rule '!tail' took no statement of these sources [-Wunused-rule]
w/t.def:51: note: rule '!hang' took no statement of these sources [-Wunused-rule]
w/t.def:56: note: rule '!undefined' took no statement of these sources [-Wunused-rule]
w/t.def:61: 1 '!exit (%s)'
w/t.def:66: note: rule '!' took no statement of these sources [-Wunused-rule]
0 passed, 1 failed
update w/code.exit
--- w/code.exit
+++ w/code.exit (new)
@@ -1 +1 @@
-7
+42
EOF
  # A definition reached through a link from another folder is one file,
  # counted once under the name the first test read it by, as cover does.
  mkdir v
  cp "$here"/test/hello.{t,out} v/
  cp "$here"/test/hello.out w/
  ln -s ../w/t.def v/t.def
  run "$dev" test --cover w/hello.t v
  expect_exit 0 "--cover with a definition through a link"
  expect_output "--cover with a definition through a link" <<'EOF'
PASS v/hello
PASS w/hello
v/t.def:6: 2 '@text (%s) (%x)'
v/t.def:11: 2 '!say (%s)'
v/t.def:18: note: rule '!echo' took no statement of these sources [-Wunused-rule]
v/t.def:36: note: rule '@buffer' took no statement of these sources [-Wunused-rule]
v/t.def:41: note: rule '!tail' took no statement of these sources [-Wunused-rule]
v/t.def:51: note: rule '!hang' took no statement of these sources [-Wunused-rule]
v/t.def:56: note: rule '!undefined' took no statement of these sources [-Wunused-rule]
v/t.def:61: 2 '!exit (%s)'
v/t.def:66: note: rule '!' took no statement of these sources [-Wunused-rule]
2 passed, 0 failed
EOF
  ;;
at-once)
  # Tests of one folder, from several runs at once: each gives what it gives
  # alone, and nothing is left behind.
  make_failures
  before=$(ls -A)
  "$dev" test -j 1 >"$scratch/alone" 2>/dev/null || true
  pids=()
  for i in 1 2 3; do
    "$dev" test -j 4 >"$scratch/at-once.$i" 2>/dev/null &
    pids+=($!)
  done
  for i in 1 2 3; do
    wait "${pids[i - 1]}" || true
    cmp -s "$scratch/alone" "$scratch/at-once.$i" ||
      { diff "$scratch/alone" "$scratch/at-once.$i" >&2 || true; fail "run $i differs from a run alone"; }
  done
  grep -q '^2 passed, 5 failed$' "$scratch/alone" || fail "not the expected results: $(cat "$scratch/alone")"
  [[ $(ls -A) == "$before" ]] || fail "runs at once left files behind: $(ls -A)"
  ;;
*)
  fail "no such case"
  ;;
esac
echo "ok $case_name"
