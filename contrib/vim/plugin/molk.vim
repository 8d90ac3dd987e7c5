" contrib/vim/plugin/molk.vim: MOLK lookups from Vim.
"
"   :Molk [NAME]         jump to where NAME is defined; several definitions
"                        or a pattern (NAME*, *NAME) fill the quickfix list
"                        (:cnext reaches the others)
"   :MolkRefs [NAME]     every reference to NAME, as a quickfix list
"   :MolkCallers [NAME]  the functions that call NAME, as a quickfix list
"   :MolkCallees [NAME]  what NAME calls, as a quickfix list
"
" Without NAME the word under the cursor is looked up. Names are compared
" in their own case (molk --case: foo and Foo are two items), and every
" item of the name counts (molk -A). Several definitions of a name are
" ranked: the one in the current file first, then those in files of the
" current file's folder (not its subfolders), then the rest, each group
" in molk's order; :Molk jumps to the first and says "molk: 1 of 3
" definitions of foo". A pattern's list keeps molk's order. A database
" without the items' own spellings (of an older molkdb) is compared in
" capitals, and molk's note of it is shown once.
"
" molk finds its database as on the command line (MOLKBASE, or QARFS.DBF
" in the current folder or one above it) and its sources through
" MOLKDRIVES, or without it through the drive record that molkdb writes
" beside the database; both variables come from Vim's environment (:let
" $MOLKBASE = '...'). It is run with -H, so the file names are host names
" that Vim can open; what molk says on standard error is shown as a
" message.
"
" Settings: g:molk_program, the molk to run (default "molk").
"
" Install: copy this file into ~/.vim/plugin/, or put the contrib/vim
" folder in a package (~/.vim/pack/molk/opt/molk) and :packadd molk.

if exists('g:loaded_molk')
  finish
endif
let g:loaded_molk = 1

" molk's exit statuses.
let s:NOT_FOUND = 100
let s:CHANGED = 102

" The notes of molk already shown that are shown only once: the one that
" says the database holds no spellings comes with every run.
let s:shown = {}

" Runs molk with the arguments in `args` (a list); returns [lines, status].
function! s:run(args) abort
  let program = get(g:, 'molk_program', 'molk')
  let command = join(map([program, '-H', '--case', '-A'] + a:args,
        \ 'shellescape(v:val)'))
  let lines = systemlist(command)
  " molk's notes on standard error (a drive mapped to no folder, a drive
  " record that cannot be read, no spellings) begin with 'molk: ': shown,
  " not listed.
  for note in filter(copy(lines), 'v:val =~# "^molk: "')
    if note =~# '^molk: --case: '
      if has_key(s:shown, note)
        continue
      endif
      let s:shown[note] = 1
    endif
    echohl WarningMsg | echomsg note | echohl None
  endfor
  return [filter(lines, 'v:val !~# "^molk: "'), v:shell_error]
endfunction

function! s:name(arg) abort
  let name = a:arg !=# '' ? a:arg : expand('<cword>')
  if name ==# ''
    throw 'molk: no name under the cursor'
  endif
  return name
endfunction

" Reports a run that found nothing or failed; true when there is nothing to
" show.
function! s:failed(name, lines, status) abort
  if a:status == s:NOT_FOUND && empty(a:lines)
    echohl WarningMsg | echomsg 'molk: ' . a:name . ' not found' | echohl None
    return 1
  endif
  if a:status != s:NOT_FOUND + 1 && a:status != s:CHANGED
    echohl ErrorMsg
    echomsg 'molk: ' . (empty(a:lines) ? 'status ' . a:status : a:lines[0])
    echohl None
    return 1
  endif
  return 0
endfunction

" "FILE:LINE: " lines, as the batch form below prints them.
function! s:batch_entries(lines) abort
  let entries = []
  for line in a:lines
    let m = matchlist(line, '^\(.*\):\(\d\+\): $')
    if !empty(m)
      call add(entries, {'filename': m[1], 'lnum': str2nr(m[2]), 'text': ''})
    endif
  endfor
  return entries
endfunction

" Tab-separated lines whose last two fields are FILE and LINE; a field
" before them (the calling or called item) becomes the entry's text.
function! s:tab_entries(lines) abort
  let entries = []
  for line in a:lines
    let f = split(line, "\t", 1)
    if len(f) >= 2 && f[-1] =~# '^-\?\d\+$'
      call add(entries, {'filename': f[-2], 'lnum': str2nr(f[-1]),
            \ 'text': len(f) > 2 ? join(f[:-3], "\t") : ''})
    endif
  endfor
  return entries
endfunction

function! s:show(title, entries) abort
  call setqflist([], ' ', {'title': a:title, 'items': a:entries})
  if len(a:entries) == 1
    cfirst
  elseif !empty(a:entries)
    copen
    cfirst
  endif
endfunction

" A file's full name with links resolved, to compare two names of it.
function! s:full(file) abort
  return resolve(fnamemodify(a:file, ':p'))
endfunction

" The entries in `entries` ranked: those in the current file first, then
" those in files of its folder, then the rest; molk's order in each group.
" Without a current file, molk's order.
function! s:ranked(entries) abort
  if expand('%') ==# ''
    return a:entries
  endif
  let here = s:full(expand('%'))
  let folder = fnamemodify(here, ':h')
  let groups = [[], [], []]
  for entry in a:entries
    let file = s:full(entry.filename)
    let group = file ==# here ? 0 : fnamemodify(file, ':h') ==# folder ? 1 : 2
    call add(groups[group], entry)
  endfor
  return groups[0] + groups[1] + groups[2]
endfunction

function! s:definition(arg) abort
  let name = s:name(a:arg)
  let [lines, status] = s:run(['-b%s:%d: ', name])
  if s:failed(name, lines, status)
    return
  endif
  let entries = s:batch_entries(lines)
  if name !~# '\*'
    let entries = s:ranked(entries)
  endif
  call s:show('molk ' . name, entries)
  " The messages of the jump itself (the file, the entry) give way to ours.
  if status == s:CHANGED || len(entries) > 1
    redraw
  endif
  if status == s:CHANGED
    echomsg 'molk: a source file changed since the database was built'
  endif
  if len(entries) > 1
    echomsg 'molk: 1 of ' . len(entries) . ' definitions of ' . name
  endif
endfunction

function! s:list(arg, option, what) abort
  let name = s:name(a:arg)
  let [lines, status] = s:run([a:option . name])
  if s:failed(name, lines, status)
    return
  endif
  call s:show('molk ' . a:what . ' ' . name, s:tab_entries(lines))
endfunction

command! -nargs=? Molk call s:definition(<q-args>)
command! -nargs=? MolkRefs call s:list(<q-args>, '-R', 'references of')
command! -nargs=? MolkCallers call s:list(<q-args>, '-C', 'callers of')
command! -nargs=? MolkCallees call s:list(<q-args>, '-c', 'callees of')
