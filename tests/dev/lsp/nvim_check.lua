-- SPDX-License-Identifier: MIT
-- Neovim's own LSP client against zarvo-dev lsp, set up as
-- editors/nvim/zarvo.lua does (run by check_editor.sh in a scratch folder
-- holding broken.peb, the Pebble files and peb.def).
local failures = 0
local function check(ok, what)
  if ok then
    print('ok: ' .. what)
  else
    failures = failures + 1
    print('FAILED: ' .. what)
  end
end

-- The JSON Lines a zarvo-dev command prints.
local function json_lines(command)
  local events = {}
  for line in vim.fn.system(command):gmatch('[^\n]+') do
    table.insert(events, vim.fn.json_decode(line))
  end
  return events
end

-- editors/nvim/zarvo.lua, loaded first, attaches the server to each buffer.
local function open(name)
  vim.cmd('edit ' .. name)
  local buffer = vim.api.nvim_get_current_buf()
  check(vim.wait(10000, function()
    return next(vim.lsp.buf_get_clients(buffer)) ~= nil
  end, 20), 'the setup attaches zarvo-dev lsp to ' .. name)
  return buffer
end

local function wait_for_diagnostics(buffer, wanted)
  return vim.wait(10000, function()
    for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
      if wanted(diagnostic) then
        return true
      end
    end
    return false
  end, 20)
end

-- Each file's diagnostics as the server last published them, so that a
-- check for none knows the server has answered.
local published = {}
local show = vim.lsp.handlers['textDocument/publishDiagnostics']
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
  published[vim.uri_to_fname(result.uri)] = result.diagnostics
  return show(err, result, ctx, config)
end

local function finish()
  vim.lsp.stop_client(vim.lsp.get_active_clients())
  if failures > 0 then
    vim.cmd('cquit 1')
  end
  vim.cmd('qall!')
end

-- quote.bytes compiles, and NASM stops at its line 2: with the setup as
-- shipped the diagnostic NASM's own run gives, with nasm = false none.
local function check_assembly(nasm)
  local assembled = vim.fn.system('zarvo-dev build quote.bytes quote.asm && '
    .. 'nasm -f bin -w+all -o quote.com quote.asm 2>&1')
  os.remove('quote.asm')
  os.remove('quote.com')
  local expected = assembled:match('quote%.bytes:2: error: ([^\n]+)')
  check(expected ~= nil, 'NASM stops at quote.bytes:2')
  local buffer = open('quote.bytes')
  local path = vim.api.nvim_buf_get_name(buffer)
  check(vim.wait(10000, function() return published[path] ~= nil end, 20),
    'diagnostics published for quote.bytes')
  local from_nasm = 0
  for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
    if diagnostic.source == 'nasm' then
      from_nasm = from_nasm + 1
    end
  end
  if nasm then
    check(wait_for_diagnostics(buffer, function(d)
      return d.source == 'nasm' and d.lnum == 1 and d.message == expected
    end), 'by default, NASM\'s error at line 2: ' .. tostring(expected))
  else
    check(#vim.diagnostic.get(buffer) == 0, 'with nasm = false, no diagnostic ('
      .. from_nasm .. ' from NASM)')
  end
end

if vim.g.zarvo_check_nasm == 'nasm-off' then
  check_assembly(false)
  finish()
  return
end
if vim.fn.executable('nasm') == 1 then
  check_assembly(true)
else
  print('skipped: nasm not found, so NASM\'s error on quote.bytes')
end

-- The program's mistake: the diagnostic at the trace's line, with the catalog's text.
local traced = json_lines('zarvo-dev trace --json broken.peb')
local error = traced[#traced]
local source = open('broken.peb')
check(wait_for_diagnostics(source, function(d)
  return d.lnum == error.line - 1 and d.message == error.message
end), 'diagnostic at line ' .. error.line .. ': ' .. error.message)

-- A generated statement no rule takes: the language's own reason is in the
-- message itself, which Neovim shows (it does not show related information).
local refused = json_lines('zarvo-dev trace --json reason.peb')
local refusal = refused[#refused]
check(refusal.number == 5 and #refusal.notes > 0, 'the trace of reason.peb has notes')
local reason = refusal.message .. '\n' .. (refusal.notes[#refusal.notes] or '')
local reasoned = open('reason.peb')
check(wait_for_diagnostics(reasoned, function(d)
  return d.lnum == refusal.line - 1 and d.message == reason
end), 'diagnostic at line ' .. refusal.line .. ': ' .. reason)
vim.cmd('buffer ' .. source)

-- Hover on "i := 1" shows the rule the trace names.
local line = vim.fn.search('^i := 1$', 'n')
local statement
for _, event in ipairs(traced) do
  if event.event == 'statement' and event.source == 'broken.peb' and event.line == line
    and event.depth == 0 then
    statement = event
  end
end
vim.api.nvim_win_set_cursor(0, { line, 0 })
local params = vim.lsp.util.make_position_params()
local answers = vim.lsp.buf_request_sync(source, 'textDocument/hover', params, 10000) or {}
local shown = ''
for _, answer in pairs(answers) do
  if answer.result then
    shown = answer.result.contents.value
  end
end
local rule = 'rule peb.def:' .. statement.rule_line .. " '" .. statement.pattern .. "'"
check(shown:find(rule, 1, true) ~= nil, 'hover shows ' .. rule)

-- Completion at the start of a line offers the language's statements as
-- snippets, write among them.
local offered = vim.lsp.buf_request_sync(source, 'textDocument/completion',
  { textDocument = params.textDocument, position = { line = line - 1, character = 0 } }, 10000) or {}
local write
for _, answer in pairs(offered) do
  for _, item in ipairs((answer.result or {}).items or {}) do
    if item.label == 'write text' then
      write = item
    end
  end
end
check(write ~= nil and write.textEdit.newText == 'write ${1:text}' and write.insertTextFormat == 2,
  'completion offers the snippet write ${1:text}')

-- Go to definition lands on the rule's line in peb.def.
vim.lsp.buf.definition()
check(vim.wait(10000, function()
  return vim.fn.expand('%:t') == 'peb.def'
end, 20), 'definition opens peb.def')
check(vim.api.nvim_win_get_cursor(0)[1] == statement.rule_line,
  'definition lands on line ' .. statement.rule_line)

-- The setup colours a program with the server's tokens (Neovim 0.7 has no
-- semantic tokens of its own): each token zarvo-dev tokens prints is a
-- highlight of its class's group, and no other highlight is there.
local printed = json_lines('zarvo-dev tokens fizzbuzz.peb')[1]
local groups = { 'Keyword', 'Operator', 'Identifier', 'Function', 'Number', 'String', 'Comment' }
local coloured = open('fizzbuzz.peb')
local namespace = vim.api.nvim_create_namespace('zarvo_tokens')
local function marks()
  return vim.api.nvim_buf_get_extmarks(coloured, namespace, 0, -1, { details = true })
end
check(vim.wait(10000, function() return #marks() >= #printed.tokens end, 20),
  'fizzbuzz.peb has ' .. #printed.tokens .. ' highlights from the tokens')
local shown = {}
for _, mark in ipairs(marks()) do
  shown[mark[2] .. ':' .. mark[3]] = mark[4].hl_group .. ':' .. mark[4].end_col
end
local agree = #marks() == #printed.tokens
for _, token in ipairs(printed.tokens) do
  local want = groups[token[4] + 1] .. ':' .. (token[2] + token[3])
  if shown[(token[1] - 1) .. ':' .. token[2]] ~= want then
    agree = false
    print('  token ' .. vim.inspect(token) .. ' shown as '
      .. tostring(shown[(token[1] - 1) .. ':' .. token[2]]))
  end
end
check(agree and #printed.tokens > 0, 'each highlight is the group of its token\'s class')

-- A lint mistake planted in peb.def: the diagnostic lint gives the same text.
local definition = open('peb.def')
local mistaken = vim.fn.search('^  !d %1 %2$', 'n')
vim.api.nvim_buf_set_lines(definition, mistaken - 1, mistaken, false, { '  !q %1 %2' })
vim.fn.writefile(vim.api.nvim_buf_get_lines(definition, 0, -1, false), 'mistaken.def')
local finding = json_lines('zarvo-dev lint --json mistaken.def')[1]
check(wait_for_diagnostics(definition, function(d)
  return d.lnum == finding.line - 1 and d.code == finding.class and d.message == finding.text
end), 'lint diagnostic at line ' .. finding.line .. ': ' .. finding.class)

finish()
