#!/usr/bin/env bash
# Fails when a source file includes across the layer rules:
#   model/base, model/script, model/log/Log*,
#   exchange (but window/)                             no Qt at all
#   model (file formats in model/config, model/files,
#   model/stream, model/database included)             no widgets, nothing from exchange/ui/app
#   ui/models                                          no widgets (item models: Qt Gui at most)
#   exchange                                           nothing from ui/app
#   ui                                                 nothing from app
# Only ui/ and exchange/window/ may include widgets. No two units (a header and its source file)
# include each other, directly or round a circle.
set -u
root=${1:-.}
cd "$root" || exit 2
fail=0

check() { # <description> <grep -E pattern> <paths...>
    local what=$1 pattern=$2
    shift 2
    local hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$@" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "layer rule broken: $what"
        echo "$hits"
        fail=1
    fi
}

widgets='#\s*include\s*[<"](QtWidgets|QtCharts|QtPrintSupport|QWidget|QDialog|QMainWindow|QApplication|QAbstractButton|QPushButton|QLabel|QProgressBar|QMessageBox|QLayout|QVBoxLayout|QHBoxLayout|QGridLayout|QTableView|QTableWidget|QChart|QPrinter)'
qt='#\s*include\s*[<"](Q[A-Z]|Qt[A-Z])'

check "widgets in model" "$widgets" model
check "Qt in the Qt-free model/base" "$qt" model/base
check "Qt in the Qt-free model/script" "$qt" model/script
check "Qt in the Qt-free log units" "$qt" model/log/Log.h model/log/Log.cpp model/log/LogFile.h \
    model/log/LogFile.cpp
[ -d ui/models ] && check "widgets in the item models of ui/models" "$widgets" ui/models
check "Qt in the Qt-free exchange core" "$qt" $(find exchange -mindepth 1 -maxdepth 1 ! -name window 2>/dev/null)
check "model includes an upper layer" '#\s*include\s*"(exchange|ui|app)/' model
check "exchange includes an upper layer" '#\s*include\s*"(ui|app)/' exchange
check "ui includes app" '#\s*include\s*"app/' ui

# No circle between units: a header and its source file are one unit (the path without its
# extension); an include of another unit of the program is an edge. tsort names a circle's units.
edges=$(grep -rnoE --include='*.h' --include='*.cpp' '^\s*#\s*include\s*"(model|exchange|ui|app)/[^"]+"' \
        model exchange ui app 2>/dev/null |
    sed -E 's#^([^:]+)\.(h|cpp):[0-9]+:\s*\#\s*include\s*"([^"]+)\.h"#\1 \3#' |
    awk '$1 != $2')
if [ -n "$edges" ]; then
    loops=$(printf '%s\n' "$edges" | tsort 2>&1 >/dev/null | grep -v 'input contains a loop')
    if [ -n "$loops" ]; then
        echo "layer rule broken: units include each other in a circle:"
        echo "$loops"
        fail=1
    fi
fi
exit $fail
