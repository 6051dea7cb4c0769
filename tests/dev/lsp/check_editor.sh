#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a real editor headless against the language server, in a scratch copy
# of the Pebble example:
#   check_editor.sh nvim|emacs ZARVO_DEV PEBBLE_DIR CATALOG [nasm-off]
# The editor's script opens a program with a mistake and one the language
# refuses with its own reason, hovers a statement, asks for completion at
# the start of its line, (Neovim) checks the
# colours the setup gives a program from the server's tokens,
# goes to its definition and plants a lint mistake in peb.def, and compares
# each answer with what zarvo-dev trace and lint say; and it opens a program
# that compiles but does not assemble, which gets NASM's error, the setups
# checking with NASM by default (left out when nasm is missing). With
# nasm-off, the setup is told not to, and that program gets no diagnostic.
# Exit 77 (skipped) when the editor or its LSP client is missing.
source "$(dirname "$0")/../../common.sh"
editor=$1 zarvo_dev=$2 pebble=$3 catalog=$4 options=${5:-}
here="$(cd "$(dirname "$0")" && pwd)"
# The setups docs/zarvo-dev.md shows.
setups="$(cd "$here/../../../editors" && pwd)"
make_scratch check_editor
cp "$pebble"/*.peb "$pebble"/peb.def "$scratch/"
cp "$catalog" "$scratch/cats.en"
# A read-only source tree gives read-only copies; the editor edits them.
chmod -R u+w "$scratch"
# The program with a mistake: the first "count := 0" becomes "print (i".
sed '0,/^count := 0$/s//print (i/' "$pebble/fizzbuzz.peb" > "$scratch/broken.peb"
# A program that compiles but does not assemble: the quote its second line
# writes into a db ends NASM's string early.
cp "$here/fixtures/bytes.def" "$scratch/"
printf 'say fine\nsay a"b\n' >"$scratch/quote.bytes"
# A mistake the language refuses with a reason of its own (a generated
# statement no rule takes): write takes a text, not a number.
printf 'use "lib.peb"\nvar n: int\nwrite n\nend.\n' > "$scratch/reason.peb"
mkdir -p "$scratch/bin"
ln -s "$zarvo_dev" "$scratch/bin/zarvo-dev"
export PATH="$scratch/bin:$PATH" HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config"
cd "$scratch"
case $editor in
nvim)
  if ! command -v nvim >/dev/null; then
    skip "nvim not found (apt-get install neovim): skipped"
  fi
  setup="luafile $setups/nvim/zarvo.lua"
  [[ $options == nasm-off ]] &&
    setup="lua dofile('$setups/nvim/zarvo.lua').setup({ init_options = { nasm = false } })"
  timeout 120 nvim --headless --clean -c "$setup" -c "let g:zarvo_check_nasm = '$options'" \
    -c "luafile $here/nvim_check.lua" </dev/null
  ;;
emacs)
  if ! command -v emacs >/dev/null; then
    skip "emacs not found (apt-get install emacs-nox elpa-eglot): skipped"
  fi
  if ! emacs --batch --eval "(require 'eglot)" 2>/dev/null; then
    skip "eglot not found (apt-get install elpa-eglot): skipped"
  fi
  setup=t
  [[ $options == nasm-off ]] && setup=nil
  timeout 120 emacs --batch -l "$setups/emacs/zarvo.el" \
    --eval "(setq zarvo-nasm $setup)" -l "$here/eglot_check.el" </dev/null
  ;;
esac
