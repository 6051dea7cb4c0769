// SPDX-License-Identifier: MIT
// Generated from the table of body-line forms (src/definitions/body_forms.cpp)
// by editors/generate_body_forms.cpp; do not edit. After a change of the
// table: cmake --build build --target body_forms_files

// The letters after "!" of every directive.
export const directiveLetters = /^(a|d|s|i|"|v|c|e|E)/;
// The letters after "&" of every control command.
export const controlLetters = /^(gj|gt|ij|in|u|o|l|\+|e)/;
