# The tests of the shell completions, labelled completion: each shell
# completes the lines of completion/cases.txt with the completion as
# cmake --install puts it (completion/completion_test.sh):
#
#   completion.install  installs the component "completion" below
#                       completion-root/ of the build (with DESTDIR), for
#                       the tests that follow;
#   completion.bash     bash with bash-completion: the completion function
#                       called with COMP_WORDS and COMP_CWORD, and lines
#                       typed into an interactive bash in tmux;
#   completion.zsh      an interactive zsh on a pseudo-terminal (zpty), with
#                       compinit;
#   completion.fish     fish's complete -C.
#
# The shells complete under a Turkish locale, made here once with
# localedef, where their own lower-casing differs from the program's. A
# shell that is not installed leaves its test out, and without the locale
# sources the tests run under C.UTF-8, each with a warning
# (scripts/install-deps.sh --test installs them all).

set(snipwell_completion_root ${CMAKE_CURRENT_BINARY_DIR}/completion-root)
add_test(NAME completion.install
  COMMAND sh -c "rm -rf \"$1\" && DESTDIR=\"$1\" \"$2\" --install \"$3\" --component completion >/dev/null"
          sh ${snipwell_completion_root} ${CMAKE_COMMAND} ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(completion.install PROPERTIES
  LABELS completion FIXTURES_SETUP snipwell_completion_root)

# The folders in which each shell looks, below the installation: the data
# folder of bash-completion and fish, zsh's fpath folder.
set(snipwell_data_folder ${snipwell_completion_root}${CMAKE_INSTALL_FULL_DATAROOTDIR})
set(snipwell_zsh_folder ${SNIPWELL_ZSH_COMPLETION_DIR})
if(NOT IS_ABSOLUTE ${snipwell_zsh_folder})
  set(snipwell_zsh_folder ${CMAKE_INSTALL_PREFIX}/${snipwell_zsh_folder})
endif()
set(snipwell_zsh_folder ${snipwell_completion_root}${snipwell_zsh_folder})

set(snipwell_completion_shells "")
if(EXISTS /usr/share/bash-completion/bash_completion)
  find_program(TMUX_PROGRAM tmux)
  if(TMUX_PROGRAM)
    list(APPEND snipwell_completion_shells bash)
  else()
    message(WARNING "tmux not found: the bash completion is not tested")
  endif()
else()
  message(WARNING "bash-completion not found: the bash completion is not tested")
endif()
foreach(shell zsh fish)
  find_program(SNIPWELL_${shell} ${shell})
  if(SNIPWELL_${shell})
    list(APPEND snipwell_completion_shells ${shell})
  else()
    message(WARNING "${shell} not found: its completion is not tested")
  endif()
endforeach()

set(snipwell_turkish_locale "")
if(snipwell_completion_shells)
  set(locales ${CMAKE_CURRENT_BINARY_DIR}/completion-locales)
  find_program(SNIPWELL_LOCALEDEF localedef)
  if(SNIPWELL_LOCALEDEF AND NOT EXISTS ${locales}/tr_TR.UTF-8/LC_CTYPE)
    file(MAKE_DIRECTORY ${locales})
    # localedef returns 1 for warnings about the sources, and still writes
    # the locale; whether it did is what counts.
    execute_process(
      COMMAND ${SNIPWELL_LOCALEDEF} --no-archive -i tr_TR -f UTF-8
              ${locales}/tr_TR.UTF-8
      OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(EXISTS ${locales}/tr_TR.UTF-8/LC_CTYPE)
    set(snipwell_turkish_locale ${locales})
  else()
    message(WARNING "localedef made no tr_TR.UTF-8 (Debian: apt-get install "
            "locales): the completions are tested under C.UTF-8 alone")
  endif()
endif()

foreach(shell IN LISTS snipwell_completion_shells)
  set(folder ${snipwell_data_folder})
  if(shell STREQUAL zsh)
    set(folder ${snipwell_zsh_folder})
  endif()
  add_test(NAME completion.${shell}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/completion/completion_test.sh
            ${shell} ${folder} $<TARGET_FILE:snipwell> ${snipwell_turkish_locale})
  set_tests_properties(completion.${shell} PROPERTIES
    LABELS completion FIXTURES_REQUIRED snipwell_completion_root)
endforeach()
