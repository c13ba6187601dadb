# Names as Windows users have them, shared by the Linux and Windows tests:
# source it, then make_names_tree DIR. Each file holds its own name, so a
# digest shows which file was read.
NAMES=(
    "файл.txt"              # Cyrillic
    "文件 名.txt"           # CJK, with a space
    "emoji 😀.txt"          # an astral character (a surrogate pair in UTF-16)
    "with  two spaces.txt"
    "Ωmega≈√.txt"           # outside every old ANSI code page but one
    "Grüße.txt"             # inside Windows-1252, outside ASCII
    "папка/子目录/файл 😀.txt"
)

make_names_tree() {  # make_names_tree DIR
    local name
    for name in "${NAMES[@]}"; do
        mkdir -p "$1/$(dirname "$name")"
        printf %s "$name" >"$1/$name"
    done
}
