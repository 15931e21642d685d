# The layers are model <- exchange <- exchange_window, ui <- app. A lower layer never includes an
# upper one, and only ui/ and exchange/window/ may use widgets; the exchange core and model/base,
# model/script stay free of Qt altogether. tools/check_layers.sh holds the rules; it runs at
# configure time and again on every build, so a stray include fails the build.
function(kelvo_check_layers)
    set(script ${PROJECT_SOURCE_DIR}/tools/check_layers.sh)
    execute_process(COMMAND bash ${script} ${PROJECT_SOURCE_DIR}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Layer check failed:\n${out}")
    endif()
    add_custom_target(check_layers ALL
        COMMAND bash ${script} ${PROJECT_SOURCE_DIR}
        COMMENT "Checking layer includes"
        VERBATIM)
endfunction()
