-- contrib/nvim/lua/molk.lua: Neovim's own language client on molk-lsp, the
-- language server over a MOLK database. setup() starts it for the file
-- types of the languages molkdb reads; start() attaches one buffer (the
-- line of an ftplugin). The server's workspace is the folder of the
-- database nearest above the file (QAR.SET of a set of parts, or
-- QARFS.DBF), passing over, as molk does, a folder that others may write
-- to or that another user owns; one server runs for each such folder.
--
--   require('molk').setup()                       -- in init.lua
--   require('molk').setup({cmd = {'/opt/molk/bin/molk-lsp'},
--                          init_options = {build = true}})
--   require('molk').start()                       -- after/ftplugin/c.lua
--
-- Then vim.lsp.buf.definition(), references(), incoming_calls() and the
-- others answer from the database. Works from Neovim 0.7 (without
-- vim.lsp.start, it starts and reuses its clients itself).
local M = {}

-- The file types of the languages that molkdb reads.
M.filetypes = {
  'c', 'cpp', 'cs', 'java', 'javascript', 'go', 'rust', 'python', 'ruby',
  'perl', 'sh', 'make', 'lua', 'sql',
}

-- What marks the folder of a database: the set file of a set of parts
-- (which comes first, as for molk) or a four-table database.
M.markers = { 'QAR.SET', 'QARFS.DBF' }

M.config = {
  cmd = { 'molk-lsp' },
  filetypes = M.filetypes,
  -- molk-lsp's initializationOptions: database (a base, as MOLKBASE),
  -- drives (as MOLKDRIVES), build (true: build a missing database on the
  -- first request), molk and molkdb (the programs' paths).
  init_options = nil,
  on_attach = nil,
}

local uv = vim.uv or vim.loop
local bit = require('bit')

-- Why a database in folder `dir` is not read unasked, as molk passes over
-- such a folder above the current one: others may write to it, or another
-- user owns it. Nil when it may be read.
local function distrust(dir, st)
  if bit.band(st.mode, 2) ~= 0 then
    return 'others may write to ' .. dir
  end
  if st.uid ~= uv.getuid() then
    return dir .. ' belongs to another user'
  end
  return nil
end

-- The folders passed over and said so, so that each is said once.
local told = {}

local function tell_passed(file, why)
  if not told[file] then
    told[file] = true
    vim.notify('molk: not reading ' .. file .. ': ' .. why
      .. ' (name it with MOLKBASE or the database option to read it)',
      vim.log.levels.WARN)
  end
end

-- The folder of the database nearest above `path` (a file or a folder),
-- or nil when no folder up to the root, or to the last one on the same
-- file system, holds one that may be read; one in a folder that others
-- may write to or that another user owns is passed over, with a message.
function M.root(path)
  local dir = vim.fn.fnamemodify(path, ':p')
  if vim.fn.isdirectory(dir) == 0 then
    dir = vim.fn.fnamemodify(dir, ':h')
  end
  dir = dir:gsub('(.)/$', '%1')
  local first = uv.fs_stat(dir)
  while first do
    local st = uv.fs_stat(dir)
    if st == nil or st.dev ~= first.dev then
      return nil
    end
    for _, marker in ipairs(M.markers) do
      local file = (dir == '/' and '' or dir) .. '/' .. marker
      if uv.fs_stat(file) then
        local why = distrust(dir, st)
        if why == nil then
          return dir
        end
        tell_passed(file, why)
        break
      end
    end
    local parent = vim.fn.fnamemodify(dir, ':h')
    if parent == dir then
      return nil
    end
    dir = parent
  end
  return nil
end

-- What an attached buffer gets where it has none of its own: completion
-- (CTRL-X CTRL-O) and tag jumps (CTRL-], :tag) from the server. Then the
-- on_attach of the set-up.
local function on_attach(client, bufnr)
  if vim.bo[bufnr].omnifunc == '' then
    vim.bo[bufnr].omnifunc = 'v:lua.vim.lsp.omnifunc'
  end
  if vim.bo[bufnr].tagfunc == '' then
    vim.bo[bufnr].tagfunc = 'v:lua.vim.lsp.tagfunc'
  end
  if M.config.on_attach then
    M.config.on_attach(client, bufnr)
  end
end

-- Clients started here by workspace folder, for a Neovim without
-- vim.lsp.start (before 0.8).
local started = {}

local function start_client(config, bufnr)
  local id = started[config.root_dir]
  if id == nil or vim.lsp.client_is_stopped(id) then
    id = vim.lsp.start_client(config)
    if id == nil then
      return nil
    end
    started[config.root_dir] = id
  end
  vim.lsp.buf_attach_client(bufnr, id)
  return id
end

-- Attaches buffer `bufnr` (default: the current one) to the server of its
-- database's folder, starting it when none runs; a buffer without a file
-- name or without a database above it gets the server of the current
-- folder, which finds a database as molk does (MOLKBASE) or says how to
-- build one. Returns the client's id, or nil.
function M.start(bufnr)
  if bufnr == nil or bufnr == 0 then
    bufnr = vim.api.nvim_get_current_buf()
  end
  if vim.bo[bufnr].buftype ~= '' then
    return nil
  end
  local name = vim.api.nvim_buf_get_name(bufnr)
  local root = (name ~= '' and M.root(name)) or vim.fn.getcwd()
  local config = {
    name = 'molk',
    cmd = M.config.cmd,
    root_dir = root,
    init_options = M.config.init_options,
    on_attach = on_attach,
  }
  if vim.lsp.start then
    return vim.api.nvim_buf_call(bufnr, function()
      return vim.lsp.start(config, { bufnr = bufnr })
    end)
  end
  return start_client(config, bufnr)
end

-- Takes `opts` (the fields of M.config) and starts the server for every
-- buffer of those file types, those already open and those to come.
function M.setup(opts)
  M.config = vim.tbl_extend('force', M.config, opts or {})
  local group = vim.api.nvim_create_augroup('molk', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = M.config.filetypes,
    callback = function(args)
      M.start(args.buf)
    end,
  })
  for _, bufnr in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_is_loaded(bufnr)
        and vim.tbl_contains(M.config.filetypes, vim.bo[bufnr].filetype) then
      M.start(bufnr)
    end
  end
end

return M
