-- SPDX-License-Identifier: MIT
-- zarvo-dev lsp in Neovim (0.7 or later), from init.lua: one server for every
-- buffer of a definition file, or of a program whose extension has a
-- definition in its folder (prog.peb beside peb.def). dofile returns a table
-- whose setup({ init_options = { ... } }) gives the server its
-- initializationOptions (nasm, debounce, compileTimeout). NASM checks each
-- program that compiles unless setup({ init_options = { nasm = false } }).
local zarvo
local defaults = { nasm = true }
local init_options = defaults

-- Neovim before 0.9 has no semantic tokens of its own: the buffer is
-- coloured with the server's after each check (its diagnostics published).
local groups = { 'Keyword', 'Operator', 'Identifier', 'Function', 'Number', 'String', 'Comment' }
local namespace = vim.api.nvim_create_namespace('zarvo_tokens')
local function colour(client, buffer)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buffer) } }
  client.request('textDocument/semanticTokens/full', params, function(err, result)
    if err or not result or not vim.api.nvim_buf_is_valid(buffer) then
      return
    end
    vim.api.nvim_buf_clear_namespace(buffer, namespace, 0, -1)
    local lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, false)
    local data, line, start = result.data, 0, 0
    local units = client.offset_encoding ~= 'utf-8'
    for i = 1, #data - 4, 5 do
      if data[i] > 0 then
        line, start = line + data[i], 0
      end
      start = start + data[i + 1]
      local text = lines[line + 1] or ''
      local from = units and vim.str_byteindex(text, start, true) or start
      local to = units and vim.str_byteindex(text, start + data[i + 2], true) or start + data[i + 2]
      vim.api.nvim_buf_add_highlight(buffer, namespace, groups[data[i + 3] + 1] or 'Normal',
        line, from, to)
    end
  end, buffer)
end

vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  callback = function(args)
    local name = vim.api.nvim_buf_get_name(args.buf)
    local extension = name:match('%.([^./]+)$')
    local folder = vim.fn.fnamemodify(name, ':p:h')
    if extension == nil or (extension ~= 'def'
        and vim.fn.filereadable(folder .. '/' .. extension .. '.def') == 0) then
      return
    end
    zarvo = zarvo or vim.lsp.start_client({
      name = 'zarvo', cmd = { 'zarvo-dev', 'lsp' }, root_dir = folder,
      init_options = init_options,
      handlers = {
        ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
          -- Neovim's own handler, as it is at the time (another may wrap it).
          local show = vim.lsp.handlers['textDocument/publishDiagnostics']
          show(err, result, ctx, config)
          local client = vim.lsp.get_client_by_id(ctx.client_id)
          local buffer = vim.uri_to_bufnr(result.uri)
          if client and not vim.lsp.semantic_tokens and vim.api.nvim_buf_is_loaded(buffer) then
            colour(client, buffer)
          end
        end,
      } })
    vim.lsp.buf_attach_client(args.buf, zarvo)
  end,
})

return {
  setup = function(options)
    init_options = vim.tbl_extend('force', defaults, (options or {}).init_options or {})
    -- A server already running takes the same keys as settings.
    local client = zarvo and vim.lsp.get_client_by_id(zarvo)
    if client then
      client.notify('workspace/didChangeConfiguration', { settings = init_options })
    end
  end,
}
