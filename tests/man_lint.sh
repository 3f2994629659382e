#!/bin/sh
# The manual page must pass mandoc's lint without a warning, and quote
# nothing inside a quote.
#   man_lint.sh PAGE
command -v mandoc > /dev/null || { echo "mandoc is not installed"; exit 77; }
out=$(mandoc -Tlint -W warning "$1" 2>&1)
status=$?
# A quote opened inside another, as a quoting macro that takes in the next
# one writes it: ('callers or 'callees'').
open=$(printf '\342\200\230')
nested=$(mandoc -Tutf8 "$1" | LC_ALL=C grep -n "$open[ -~]*$open")
[ -z "$out" ] && [ $status -eq 0 ] && [ -z "$nested" ] && exit 0
echo "$out"
[ -z "$nested" ] || echo "a quote inside a quote: $nested"
exit 1
