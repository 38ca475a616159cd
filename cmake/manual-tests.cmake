# The checks of the manual page, labelled doc:
#
#   doc.manual_page   groff formats it without a single warning;
#   doc.manual_lint   mandoc -Tlint reports nothing (when mandoc is there);
#   doc.manual_lines  every line that the program prints is a line of the
#                     page rendered at 200 columns (doc/check-manual-lines.sh).

set(snipwell_manual ${CMAKE_CURRENT_BINARY_DIR}/snipwell.1)

find_program(SNIPWELL_GROFF groff)
if(SNIPWELL_GROFF)
  add_test(NAME doc.manual_page
    COMMAND sh -c "! '${SNIPWELL_GROFF}' -man -t -ww -z \"$1\" 2>&1 | grep ." sh
            ${snipwell_manual})
  add_test(NAME doc.manual_lines
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/doc/check-manual-lines.sh
            ${snipwell_manual} ${CMAKE_CURRENT_SOURCE_DIR}/doc/program-lines.txt
            $<TARGET_FILE:snipwell>)
  set_tests_properties(doc.manual_page doc.manual_lines PROPERTIES LABELS doc)
else()
  message(WARNING "groff not found: the manual page is not checked")
endif()

find_program(SNIPWELL_MANDOC mandoc)
if(SNIPWELL_MANDOC)
  # -Tlint reports at every level, style included: any message fails.
  add_test(NAME doc.manual_lint
    COMMAND sh -c "! '${SNIPWELL_MANDOC}' -Tlint \"$1\" 2>&1 | grep ." sh
            ${snipwell_manual})
  set_tests_properties(doc.manual_lint PROPERTIES LABELS doc)
endif()
