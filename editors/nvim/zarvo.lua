-- SPDX-License-Identifier: MIT
-- zarvo-dev lsp in Neovim (0.7 or later), from init.lua: one server for every
-- buffer of a definition file, or of a program whose extension has a
-- definition in its folder (prog.peb beside peb.def).
local zarvo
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
      name = 'zarvo', cmd = { 'zarvo-dev', 'lsp' }, root_dir = folder })
    vim.lsp.buf_attach_client(args.buf, zarvo)
  end,
})
