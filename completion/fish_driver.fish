# Answers the requests of completion/completion_test.sh with fish's
# completion of snipwell, which fish loads from
# $SNIPWELL_COMPLETION_DIR/fish/vendor_completions.d (as from /usr/share
# once installed), the data folder that XDG_DATA_DIRS names when fish starts.
#
# "list": complete -C, the words that fish offers for the typed line (without
# their descriptions). "word": complete --escape -C, the word as fish puts it
# in the line, quoting included, when it offers just one.

function fail
    printf 'fish driver: %s\n' $argv >&2
    exit 1
end

# The data folders were read when fish started; the vendor folder must be
# among those that fish looks in.
contains -- $SNIPWELL_COMPLETION_DIR/fish/vendor_completions.d $fish_complete_path
or fail "fish does not look in $SNIPWELL_COMPLETION_DIR/fish/vendor_completions.d"

while read --line kind_count
    set -l request (string split ' ' -- $kind_count)
    set -l words
    for i in (seq $request[2])
        read --line word
        set -a words $word
    end
    set -l line (string join ' ' -- $words)
    switch $request[1]
        case list
            set -l offered (complete --do-complete=$line | string replace --regex '\t.*' '')
            string join \t -- $offered
            # An empty list still answers with a line.
            test (count $offered) -eq 0; and echo
        case word
            set -l offered (complete --escape --do-complete=$line | string replace --regex '\t.*' '')
            if test (count $offered) -eq 1
                printf '%s\n' $offered
            else
                # Tab would not complete the word: what it lists instead.
                echo "("(count $offered)" words: "(string join ', ' -- $offered)")"
            end
        case '*'
            fail "unknown request: $request[1]"
    end
end
