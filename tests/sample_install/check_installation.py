#!/usr/bin/python3
"""Independent check of a sample installation: every JSON document parses,
every SQLite database opens, and every table the settings store and the
lookups read exists with rows. Prints one line per problem; exit code 1 when
there is any."""
import json
import os
import sqlite3
import sys

root = sys.argv[1]
problems = []

documents = 0
for folder, _, files in os.walk(root):
    for name in files:
        if not (name.endswith(".json") or name.endswith(".modx")):
            continue
        path = os.path.join(folder, name)
        documents += 1
        try:
            with open(path, encoding="utf-8") as f:
                doc = json.load(f)
            if not isinstance(doc, dict):
                problems.append(f"{path}: not a JSON object")
        except Exception as e:  # noqa: BLE001 - any failure is a finding
            problems.append(f"{path}: {e}")

def load(rel):
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        return json.load(f)

def need(doc, rel, keys):
    for k in keys:
        if k not in doc:
            problems.append(f"{rel}: no section {k}")

need(load("cfg/option/OptionConfig.json"), "OptionConfig.json",
     ["BasicSettings", "PanelSettings", "PriceSettings", "DecimalReferUnit", "Decimals", "SysDecimals",
      "UserDecimals"])
need(load("cfg/option/OptionConfigUser.json"), "OptionConfigUser.json",
     ["BasicSettings", "PanelSettings", "PriceSettings", "CreateProjectDefault"])
for mode in ["Qxys", "Qxjs", "Qxzcb", "Qxqgc"]:
    suffix = "" if mode == "Qxys" else mode
    for base in ["OptionConfig", "OptionConfigUser"]:
        rel = f"cfg/option/bcy/{base}{suffix}.json"
        keys = ["PricingModel", "GeneralTaxTemplate", "SimpleTaxTemplate", "BusinessTaxTemplate",
                "CreateProjectDefault"]
        if mode == "Qxzcb":
            keys.append("templateConfigInfo")
        doc = load(rel)
        need(doc, rel, keys)
        if not doc.get("PricingModel"):
            problems.append(f"{rel}: no pricing model")
need(load("cfg/SystemSetConfig.json"), "SystemSetConfig.json", ["SysSettings"])
need(load("cfg/SjWh.json"), "SjWh.json", ["WenHaoItems"])
need(load("cfg/JLMoBanConfig.json"), "JLMoBanConfig.json", ["jl_moban"])
if "24清单计价(2020定额)一般计税" not in [m.get("ModeName") for m in load("cfg/option/bcy/OptionConfig.json")["PricingModel"]]:
    problems.append("the budget mode lacks the 2024 pricing model")

tables = {
    "DATABASE/MASTER.DB3": ["Programersys", "xm_jfsz_zt", "xm_jfsz_zt_fwdy"],
    "DATABASE/UNITDECIMALS.DB3": ["Decimals", "DecimalsUser"],
}
for rel, names in tables.items():
    con = sqlite3.connect(f"file:{os.path.join(root, rel)}?mode=ro", uri=True)
    for t in names:
        try:
            n = con.execute(f'SELECT count(*) FROM "{t}"').fetchone()[0]
            if n == 0:
                problems.append(f"{rel}: table {t} is empty")
        except sqlite3.Error as e:
            problems.append(f"{rel}: {t}: {e}")
    con.close()

con = sqlite3.connect(f"file:{os.path.join(root, 'DATABASE/MASTER.DB3')}?mode=ro", uri=True)
for name in ["所在地区", "地点类别", "规费取费类别"]:
    row = con.execute("select Id from main.Programersys where Name = ?", (name,)).fetchone()
    if row is None:
        problems.append(f"Programersys has no row {name}")
    elif not os.path.getsize(os.path.join(root, "GCSZ", f"FieldValue_{row[0]}")):
        problems.append(f"the field-value file of {name} is empty")
con.execute("SELECT * FROM xm_jfsz_zt ORDER BY deksx desc, CAST(bh AS REAL) ASC").fetchall()
con.close()

con = sqlite3.connect(f"file:{os.path.join(root, 'DATABASE/UNITDECIMALS.DB3')}?mode=ro", uri=True)
for t in ["Decimals", "DecimalsUser"]:
    cols = [r[1] for r in con.execute(f"PRAGMA table_info({t})")]
    if cols != ["xh", "Unit", "qdxsw", "dexsw"]:
        problems.append(f"{t} has the columns {cols}")
con.close()

databases = 0
for name in sorted(os.listdir(os.path.join(root, "DATABASE"))):
    if not name.endswith(".DB3"):
        problems.append(f"DATABASE/{name}: not a database file")
        continue
    databases += 1
    con = sqlite3.connect(f"file:{os.path.join(root, 'DATABASE', name)}?mode=ro", uri=True)
    try:
        con.execute("SELECT count(*) FROM sqlite_master").fetchone()
    except sqlite3.Error as e:
        problems.append(f"DATABASE/{name}: {e}")
    con.close()

for p in problems:
    print(p)
print(f"{documents} documents, {databases} databases, {len(problems)} problems")
sys.exit(1 if problems else 0)
