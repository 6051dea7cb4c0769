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
      init_options = init_options })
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
