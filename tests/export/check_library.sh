#!/usr/bin/env bash
# check_library.sh <library file> <expected symbols file>
#
# The shared library's outside: its defined dynamic symbols are exactly the expected names, all
# of them functions; its SONAME is libft3.so.1; it needs no Qt library.
set -u
lib=$1
expected=$2
fail=0

actual=$(nm -D --defined-only "$lib") || exit 2
names=$(awk '{ print $NF }' <<<"$actual" | sed 's/@.*//' | LC_ALL=C sort)
want=$(grep -v -e '^#' -e '^$' "$expected" | LC_ALL=C sort)
if [ "$names" != "$want" ]; then
    echo "dynamic symbols differ from the expected list (< expected, > library):"
    diff <(echo "$want") <(echo "$names")
    fail=1
fi
not_functions=$(awk '$(NF-1) != "T"' <<<"$actual")
if [ -n "$not_functions" ]; then
    echo "exported symbols that are no functions:"
    echo "$not_functions"
    fail=1
fi

dynamic=$(readelf -d "$lib") || exit 2
soname=$(sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p' <<<"$dynamic")
if [ "$soname" != "libft3.so.1" ]; then
    echo "SONAME is '$soname', not libft3.so.1"
    fail=1
fi
qt=$(grep -E 'NEEDED.*\[libQt' <<<"$dynamic")
if [ -n "$qt" ]; then
    echo "the library needs Qt:"
    echo "$qt"
    fail=1
fi

[ $fail -eq 0 ] && echo "libft3: $(wc -l <<<"$names") symbols as expected, SONAME $soname, no Qt"
exit $fail
