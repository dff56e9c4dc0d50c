"""Writes a colour file with configparser and prints what configparser reads back from it.

Usage: theme_ini_reference.py <ini path> <seed>
Each printed line is "<section> <key> <value>", the value an integer or "default" when the key is
missing or empty.
"""
import configparser
import random
import sys

path, seed = sys.argv[1], int(sys.argv[2])
rng = random.Random(seed)
keys = ["crHelpBack", "crHelpFore", "crViewLine", "crViewBack", "crViewFore", "crCategoryFore", "crVerb",
        "crReadOnly"]
config = configparser.ConfigParser()
config.optionxform = str  # keep the keys' case as written
written = {}
for section in ["PropertyGrid", "Other"]:
    config[section] = {}
    for key in keys:
        kind = rng.choice(["missing", "empty", "negative", "positive", "colour", "signed"])
        if kind == "missing":
            continue
        if kind == "empty":
            value = ""
        elif kind == "negative":
            value = str(rng.randint(-2**31, -1))
        elif kind == "positive":
            value = str(rng.randint(0, 2**31 - 1))
        elif kind == "colour":
            value = str(rng.randint(0, 0xFFFFFF))
        else:
            value = "+" + str(rng.randint(0, 1000))
        config[section][key] = value
with open(path, "w", encoding="utf-8") as f:
    f.write("; colours\n")
    config.write(f)

reader = configparser.ConfigParser()
reader.read(path, encoding="utf-8")
for section in ["PropertyGrid", "Other", "Missing"]:
    for key in keys:
        text = reader.get(section, key, fallback="")
        print(section, key, int(text) if text != "" else "default")
