"""Tests of the catalogue generator: run with python3 -m unittest discover -s tools."""

import json
import tempfile
import unicodedata
import unittest
from pathlib import Path

import make_ucs_catalogue as gen


def en(cat_id, synonyms=("a",), category="CAT", subcategory="SUB"):
    return {"CatID": cat_id, "Category": category, "SubCategory": subcategory, "Synonyms": list(synonyms)}


def zh(cat_id, synonyms=("甲",), category="类", subcategory="子类"):
    return {"CatID": cat_id, "Category": category, "SubCategory": subcategory, "Synonyms": list(synonyms)}


def damaged(text, passes):
    for _ in range(passes):
        text = text.encode("utf-8").decode("mac_roman")
    return text


class BuildTest(unittest.TestCase):
    def test_records_follow_the_csv_order_and_join_keywords(self):
        records = gen.build(
            [en("DOORWood", ["gate", " entry "]), en("AMBForst", ["woods"])],
            [zh("AMBForst", ["树林", ""]), zh("DOORWood", ["木门", "柜门"])],
            [en("AIRBlow", ["puff", "vent"]), en("AMBForst"), en("DOORWood")],
        )
        self.assertEqual([r["id"] for r in records], ["AIRBlow", "AMBForst", "DOORWood"])
        self.assertEqual(records[2]["keywords"], "gate, entry")
        self.assertEqual(records[2]["keywordsZH"], "木门、柜门")
        self.assertEqual(records[1]["keywordsZH"], "树林")
        self.assertEqual(records[0]["categoryZH"], "气体")
        self.assertEqual(records[0]["subcategoryZH"], "吹气")
        self.assertEqual(records[0]["keywords"], "puff, vent")

    def test_mis_encoded_text_is_repaired(self):
        for word in ("quinceañera", "sautéing", "sauté"):
            for passes in (1, 2):
                records = gen.build([en("FOODCook", [damaged(word, passes)])], [zh("FOODCook")], [en("FOODCook")])
                self.assertEqual(records[0]["keywords"], word)
        with self.assertRaises(gen.CatalogueError):
            gen.build([en("FOODCook", ["sa√ute"])], [zh("FOODCook")], [en("FOODCook")])

    def test_text_is_composed(self):
        records = gen.build([en("AMBForst", ["cafe\u0301"])], [zh("AMBForst", category="e\u0301")], [en("AMBForst")])
        self.assertEqual(records[0]["keywords"], "café")
        self.assertEqual(records[0]["categoryZH"], "é")
        for value in records[0].values():
            self.assertEqual(unicodedata.normalize("NFC", value), value)

    def test_identifiers_are_checked(self):
        refused = [
            ["AIR-Blow"],
            ["AIR Blow"],
            ["AÏRBlow"],
            [""],
            ["AIRBlow", "airblow"],
        ]
        for ids in refused:
            rows = [en(i) for i in ids]
            with self.subTest(ids=ids), self.assertRaises(gen.CatalogueError):
                gen.build(rows, [zh(i) for i in ids if i != "AIRBlow"], rows)

    def test_rows_must_agree(self):
        with self.assertRaises(gen.CatalogueError):
            gen.build([en("AMBForst")], [], [en("AMBForst")])  # no Chinese names
        with self.assertRaises(gen.CatalogueError):
            gen.build([en("AMBForst")], [zh("AMBForst")], [])  # an English row the CSV lacks
        with self.assertRaises(gen.CatalogueError):
            gen.build([en("AMBForst")], [zh("AMBForst"), zh("DOORWood")], [en("AMBForst")])

    def test_written_file_reads_back(self):
        records = gen.build([en("AMBForst", ["woods"])], [zh("AMBForst")], [en("AMBForst")])
        text = gen.render(records)
        self.assertEqual(json.loads(text), records)
        self.assertEqual(list(json.loads(text)[0]), list(gen.KEYS))


class ShippedFileTest(unittest.TestCase):
    @unittest.skipUnless((gen.DEFAULT_SOURCE / "en.json").exists(), "the public schedule is not beside the tree")
    def test_committed_catalogue_is_up_to_date(self):
        self.assertEqual(gen.main(["--check"]), 0)

    def test_check_reports_a_stale_file(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        source = Path(folder.name)
        (source / "en.json").write_text(json.dumps([en("AMBForst")]), encoding="utf-8")
        (source / "zh.json").write_text(json.dumps([zh("AMBForst")]), encoding="utf-8")
        (source / "list.csv").write_text("Category,SubCategory,CatID,Synonyms - Comma Separated\nCAT,SUB,AMBForst,a\n",
                                         encoding="utf-8")
        output = source / "out.json"
        self.assertEqual(gen.main(["--source", str(source), "--output", str(output)]), 0)
        self.assertEqual(gen.main(["--source", str(source), "--output", str(output), "--check"]), 0)
        output.write_text("[]\n", encoding="utf-8")
        self.assertEqual(gen.main(["--source", str(source), "--output", str(output), "--check"]), 1)


if __name__ == "__main__":
    unittest.main()
