"""The archive key of a build, rebuilt from its two settings the way the
runtime does: each letter shifted back by the key word's letter at the same
position, every other character kept (and still using up a key position)."""
import os


def decode_archive_key(encoded, word):
    out = []
    for i, c in enumerate(encoded):
        k = ord(word[i % len(word)]) - ord("A")
        if "A" <= c <= "Z":
            out.append(chr(ord("A") + (ord(c) - ord("A") - k) % 26))
        elif "a" <= c <= "z":
            out.append(chr(ord("a") + (ord(c) - ord("a") - k) % 26))
        else:
            out.append(c)
    return "".join(out)


def build_archive_key(build_dir):
    """The archive key of the build in `build_dir`, from its CMake cache."""
    values = {}
    with open(os.path.join(build_dir, "CMakeCache.txt")) as cache:
        for line in cache:
            name, _, value = line.rstrip("\n").partition("=")
            values[name.split(":")[0]] = value
    return decode_archive_key(values["TWK_ENCODED_ARCHIVE_KEY"], values["TWK_ARCHIVE_KEY_WORD"])
