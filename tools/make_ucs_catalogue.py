#!/usr/bin/env python3
"""Builds the category catalogue resource (ucs-categories.json) from the public UCS schedule.

Input: a folder with the schedule's English and Chinese JSON exports (en.json, zh.json: arrays of rows
keyed by CatID, with Category, SubCategory and a Synonyms list) and the authors' English CSV, which
holds rows the JSON exports lack. Output: one JSON array, in the schedule's order, of records with the
keys id, category, subcategory, categoryZH, subcategoryZH, keywords and keywordsZH, every text in
Normalization Form C. The program reads this file once per run; the schedule's next version is built
by running this again.

    tools/make_ucs_catalogue.py [--source DIR] [--csv FILE] [--output FILE] [--check]

--csv defaults to the one .csv file in the source folder.

--check compares instead of writing and exits 1 when the file is not what the sources give.
"""

import argparse
import csv
import json
import re
import sys
import unicodedata
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_SOURCE = ROOT.parent / "shared" / "data" / "ucs"
DEFAULT_OUTPUT = ROOT / "src" / "QuenvaleCore" / "resources" / "ucs-categories.json"

KEYS = ("id", "category", "subcategory", "categoryZH", "subcategoryZH", "keywords", "keywordsZH")

# Rows of the English CSV that the Chinese export lacks get Chinese names of our own.
CHINESE_SUPPLEMENT = {
    "AIRBlow": ("气体", "吹气", ["吹气", "吹风", "气流", "压缩空气", "充气", "放气", "喷气"]),
}

# UTF-8 text that was read as Mac OS Roman and written out again as UTF-8 (once or more) shows these
# characters; no English name or keyword of the schedule holds them legitimately.
MOJIBAKE_MARKS = set("√‚¬")

ID_PATTERN = re.compile(r"[A-Za-z0-9]+")


class CatalogueError(Exception):
    pass


def repaired(text):
    """Undoes repeated UTF-8-as-Mac-Roman damage; refuses text that still shows it afterwards."""
    while MOJIBAKE_MARKS & set(text):
        try:
            earlier = text.encode("mac_roman").decode("utf-8")
        except (UnicodeEncodeError, UnicodeDecodeError):
            break
        if earlier == text:
            break
        text = earlier
    if MOJIBAKE_MARKS & set(text):
        raise CatalogueError(f"mis-encoded text that cannot be repaired: {text!r}")
    return text


def nfc(text):
    return unicodedata.normalize("NFC", text)


def joined(words, separator):
    return separator.join(nfc(w.strip()) for w in words if w.strip())


def read_json_rows(path):
    with open(path, encoding="utf-8") as f:
        rows = json.load(f)
    if not isinstance(rows, list):
        raise CatalogueError(f"{path}: expected an array of rows")
    return rows


def read_csv_rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.DictReader(f)
        synonyms = next((name for name in reader.fieldnames or [] if name.startswith("Synonyms")), None)
        if synonyms is None:
            raise CatalogueError(f"{path}: no Synonyms column")
        return [
            {
                "CatID": row["CatID"].strip(),
                "Category": row["Category"].strip(),
                "SubCategory": row["SubCategory"].strip(),
                # The JSON export lower-cases the authors' synonyms; rows taken from here match it.
                "Synonyms": [s.strip().lower() for s in row[synonyms].split(",")],
            }
            for row in reader
        ]


def check_ids(ids):
    seen = {}
    for cat_id in ids:
        if not ID_PATTERN.fullmatch(cat_id):
            raise CatalogueError(f"identifier {cat_id!r} is not made of ASCII letters and digits")
        folded = cat_id.lower()
        if folded in seen:
            raise CatalogueError(f"identifiers {seen[folded]!r} and {cat_id!r} differ only in case")
        seen[folded] = cat_id


def build(english, chinese, csv_rows):
    """The catalogue records: the CSV's order, English rows from the JSON where it has them."""
    english_by_id = {}
    for row in english:
        if row["CatID"] in english_by_id:
            raise CatalogueError(f"identifier {row['CatID']!r} occurs twice in the English rows")
        english_by_id[row["CatID"]] = row
    chinese_by_id = {}
    for row in chinese:
        if row["CatID"] in chinese_by_id:
            raise CatalogueError(f"identifier {row['CatID']!r} occurs twice in the Chinese rows")
        chinese_by_id[row["CatID"]] = row
    csv_ids = [row["CatID"] for row in csv_rows]
    if len(set(csv_ids)) != len(csv_ids):
        raise CatalogueError("an identifier occurs twice in the CSV")
    missing = set(english_by_id) - set(csv_ids)
    if missing:
        raise CatalogueError(f"English rows missing from the CSV: {sorted(missing)}")
    stray = set(chinese_by_id) - set(csv_ids)
    if stray:
        raise CatalogueError(f"Chinese rows without an English row: {sorted(stray)}")
    check_ids(csv_ids)

    records = []
    for csv_row in csv_rows:
        cat_id = csv_row["CatID"]
        en = english_by_id.get(cat_id, csv_row)
        if cat_id in chinese_by_id:
            zh = chinese_by_id[cat_id]
            category_zh, subcategory_zh, keywords_zh = zh["Category"], zh["SubCategory"], zh["Synonyms"]
        elif cat_id in CHINESE_SUPPLEMENT:
            category_zh, subcategory_zh, keywords_zh = CHINESE_SUPPLEMENT[cat_id]
        else:
            raise CatalogueError(f"no Chinese names for {cat_id!r}")
        records.append({
            "id": cat_id,
            "category": nfc(repaired(en["Category"].strip())),
            "subcategory": nfc(repaired(en["SubCategory"].strip())),
            "categoryZH": nfc(category_zh.strip()),
            "subcategoryZH": nfc(subcategory_zh.strip()),
            "keywords": joined((repaired(w) for w in en["Synonyms"]), ", "),
            "keywordsZH": joined(keywords_zh, "、"),
        })
    return records


def render(records):
    # One record a line, so that a new schedule version reads as a diff of rows.
    lines = [json.dumps({k: r[k] for k in KEYS}, ensure_ascii=False) for r in records]
    return "[\n" + ",\n".join(lines) + "\n]\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=Path, default=DEFAULT_SOURCE)
    parser.add_argument("--csv", type=Path)
    parser.add_argument("--output", type=Path, default=DEFAULT_OUTPUT)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args(argv)
    try:
        csv_path = args.csv
        if csv_path is None:
            found = sorted(args.source.glob("*.csv"))
            if len(found) != 1:
                raise CatalogueError(f"{args.source}: expected one .csv file, found {len(found)}; name it with --csv")
            csv_path = found[0]
        records = build(
            read_json_rows(args.source / "en.json"),
            read_json_rows(args.source / "zh.json"),
            read_csv_rows(csv_path),
        )
    except (OSError, KeyError, ValueError, CatalogueError) as error:
        print(f"make_ucs_catalogue: {error}", file=sys.stderr)
        return 2
    text = render(records)
    if args.check:
        current = args.output.read_text(encoding="utf-8") if args.output.exists() else None
        if current != text:
            print(f"make_ucs_catalogue: {args.output} is out of date", file=sys.stderr)
            return 1
        return 0
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(text, encoding="utf-8")
    print(f"{args.output}: {len(records)} categories")
    return 0


if __name__ == "__main__":
    sys.exit(main())
