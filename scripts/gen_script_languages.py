#!/usr/bin/env python3
"""Writes the four script grammar texts (script/parser/data/lang_*.xml).

Each language below is given in the rule notation used by the grammar
designers: one rule per line, `name` [attrs]: children separated by ";".
Run from anywhere; pass --check to compare instead of writing.
"""
import os
import re
import sys
import xml.dom.minidom

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "..", "script", "parser", "data")


def esc(value):
    out = []
    for ch in value:
        if ch in '"<>&' or ord(ch) < 32:
            out.append("&#%d;" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


TOKEN_RE = re.compile(r'\s*(?:("[^"]*")|(`[^`]+`)|([A-Za-z_][A-Za-z0-9_]*)|(\d+)|(.))')


def tokenize(text):
    toks = []
    pos = 0
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m or m.end() == pos:
            break
        pos = m.end()
        if m.group(1) is not None:
            toks.append(("str", m.group(1)[1:-1]))
        elif m.group(2) is not None:
            toks.append(("ref", m.group(2)[1:-1]))
        elif m.group(3) is not None:
            toks.append(("word", m.group(3)))
        elif m.group(4) is not None:
            toks.append(("num", m.group(4)))
        elif m.group(5).strip():
            toks.append(("sym", m.group(5)))
    return toks


class Parser:
    def __init__(self, toks):
        self.toks = toks
        self.i = 0

    def peek(self, kind=None, value=None):
        if self.i >= len(self.toks):
            return False
        k, v = self.toks[self.i]
        return (kind is None or k == kind) and (value is None or v == value)

    def take(self, kind=None, value=None):
        if not self.peek(kind, value):
            raise SyntaxError("expected %s %s at %r" % (kind, value, self.toks[self.i:self.i + 5]))
        tok = self.toks[self.i]
        self.i += 1
        return tok[1]

    def attrs(self):
        result = []
        if not self.peek("sym", "["):
            return result
        self.take("sym", "[")
        while True:
            name = self.take("word")
            self.take("sym", "=")
            if self.peek("str"):
                value = self.take("str")
            else:
                value = self.take()
            result.append((name, value))
            if self.peek("sym", ","):
                self.take()
                continue
            self.take("sym", "]")
            return result

    def children(self, sep, end):
        items = []
        while True:
            items.append(self.element())
            if self.peek("sym", sep):
                self.take()
                continue
            if end is not None:
                self.take("sym", end)
            return items

    def element(self):
        # returns (name, [(attr, value)], [children])
        if self.peek("str"):
            return ("char", [("text", self.take())] + self.attrs(), [])
        if self.peek("word", "code"):
            self.take()
            return ("char", [("text", chr(int(self.take("num"))))] + self.attrs(), [])
        if self.peek("word", "keyword"):
            self.take()
            a = [("text", self.take())] if self.peek("str") else []
            return ("keyword", a + self.attrs(), [])
        if self.peek("ref"):
            return (self.take(), self.attrs(), [])
        name = self.take("word")
        if name not in ("optional", "optionalloop", "loop", "switch",
                        "optionalswitch", "sequence"):
            raise SyntaxError("unknown group " + name)
        a = []
        if self.peek("str"):
            a.append(("text", self.take()))
        self.take("sym", "(")
        sep = "|" if name in ("switch", "optionalswitch") else ";"
        kids = self.children(sep, ")")
        return (name, a + self.attrs(), kids)


def write_element(el):
    name, attrs, kids = el
    head = "<" + name + "".join(' %s="%s"' % (k, esc(v)) for k, v in attrs)
    if not kids:
        return head + "/>"
    return head + ">" + "".join(write_element(k) for k in kids) + "</" + name + ">"


def parse_rule(line):
    m = re.match(r"- `([a-z]+)`\s*(\[[^\]]*\])?\s*:\s*(.*)$", line)
    if not m:
        raise SyntaxError("bad rule line: " + line)
    name, head, body = m.group(1), m.group(2) or "", m.group(3)
    attrs = Parser(tokenize(head)).attrs() if head else []
    if body.strip() == "(empty)":
        return (name, attrs, [])
    p = Parser(tokenize(body))
    kids = p.children(";", None)
    if p.i != len(p.toks):
        raise SyntaxError("trailing text in rule %s: %r" % (name, p.toks[p.i:]))
    return (name, attrs, kids)


def language_xml(name, settings, data):
    lines = [l for l in data.strip().splitlines() if l.strip()]
    keywords = errors = types = None
    rules = []
    for line in lines:
        if line.startswith("Keywords"):
            keywords = re.findall(r"`([^`]+)`", line.split(":", 1)[1])
        elif line.startswith("Error texts"):
            errors = re.findall(r'(err\d+) "([^"]*)"', line)
        elif line.startswith("Types"):
            types = re.findall(r'`([^`]+)` with type "([^"]*)"', line)
        else:
            rules.append(parse_rule(line))
    count = int(re.search(r"\((\d+)\)", [l for l in lines if l.startswith("Keywords")][0]).group(1))
    if count != len(keywords):
        raise SyntaxError("%s: %d keywords listed, %d counted" % (name, len(keywords), count))
    out = ['<?xml version="1.0"?>', '<language text="%s">' % esc(name), "<parser>"]
    for key, value in settings:
        out.append('<%s text="%s"/>' % (key, esc(value)))
    out.append("<keywords>" + "".join("<%s/>" % k for k in keywords) + "</keywords>")
    out.append("<errors>" + "".join('<%s text="%s"/>' % (k, esc(v)) for k, v in errors) + "</errors>")
    out.append("</parser>")
    if types:
        out.append("<types>" + "".join('<%s type="%s"/>' % (k, esc(v)) for k, v in types) + "</types>")
    else:
        out.append("<types/>")
    out.extend(write_element(r) for r in rules)
    out.append("</language>")
    return "".join(out)

RIRORE = r'''
Keywords (40): `and`, `array`, `begin`, `break`, `case`, `const`, `continue`, `div`, `do`, `downto`, `else`, `end`, `except`, `exit`, `finally`, `for`, `function`, `goto`, `if`, `in`, `is`, `label`, `mod`, `not`, `of`, `or`, `procedure`, `program`, `repeat`, `shl`, `shr`, `then`, `to`, `try`, `until`, `uses`, `var`, `while`, `with`, `xor`.
Error texts: err1 "Identifier expected"; err2 "Expression expected"; err3 "Statement expected"; err4 "':' expected"; err5 "';' expected"; err6 "'.' expected"; err7 "')' expected"; err8 "']' expected"; err9 "'=' expected"; err10 "'BEGIN' expected"; err11 "'END' expected"; err12 "'OF' expected"; err13 "'THEN' expected"; err14 "'UNTIL' expected"; err15 "'TO' or 'DOWNTO' expected"; err16 "'DO' expected"; err17 "'FINALLY' or 'EXCEPT' expected"; err18 "'[' expected"; err19 "'..' expected"; err20 "'>' expected".
Types: none (an empty `types` element).
- `empty`: (empty)
- `program`: optional(keyword "PROGRAM"; `ident` [err=err1]; ";" [err=err5]); optional(`usesclause`); `block`; "." [err=err6]
- `usesclause` [node=uses]: keyword "USES"; loop "," (`string` [add=file, err=err1]); ";" [err=err5]
- `block`: optionalloop(`declsection`); `compoundstmt` [err=err10]
- `declsection`: switch(`constsection` | `varsection` | `proceduredeclsection`)
- `constsection`: keyword "CONST"; loop(`constantdecl`)
- `constantdecl` [node=const]: `ident` [add=ident, err=err1, term=1]; "=" [err=err9]; `expression` [err=err2]; ";" [err=err5]
- `varsection`: keyword "VAR"; loop(`varlist`; ";" [err=err5])
- `varlist` [node=var]: loop "," (`ident` [add=ident, err=err1, term=1]); ":" [err=err4]; `typeident` [err=err1]; optional(`initvalue`)
- `typeident`: optional(`array`); `ident` [add=type]
- `array` [node=array]: keyword "ARRAY"; optional("["; loop "," (`arraydim` [err=err2]); "]" [err=err8]); keyword "OF" [err=err12]
- `arraydim` [node=dim]: switch(sequence(`expression`; "."; "." [skip=0]; `expression`) | `expression`)
- `initvalue` [node=init]: "="; `expression` [err=err2]
- `expression` [node=expr]: `simpleexpression`; optionalloop(`relop`; `simpleexpression`)
- `simpleexpression`: optional("-" [add=op, addtext="unminus"]); `term`; optionalloop(`addop`; `term`)
- `term`: `factor`; optionalloop(`mulop`; `factor`)
- `factor`: switch(`designator` | `number` [add=number] | `string` [add=string] | sequence("(" [add=op]; `expression` [err=err2]; ")" [add=op, err=err7]) | sequence(keyword "NOT" [add=op, addtext="not"]; `factor` [err=err2]) | sequence("["; `setconstructor` [err=err2]; "]" [err=err8]) | sequence("<"; `frstring`; ">" [err=err20]))
- `setconstructor` [node=set]: loop "," (`setnode`)
- `setnode`: `expression`; optional("." [add=range]; "." [err=err6]; `expression`)
- `relop`: switch(sequence(">"; "=" [skip=0, add=op, addtext=">="]) | sequence("<"; ">" [skip=0, add=op, addtext="<>"]) | sequence("<"; "=" [skip=0, add=op, addtext="<="]) | ">" [add=op, addtext=">"] | "<" [add=op, addtext="<"] | "=" [add=op, addtext="="] | keyword "IN" [add=op, addtext="in"] | keyword "IS" [add=op, addtext="is"])
- `addop`: switch("+" [add=op] | "-" [add=op] | keyword "OR" [add=op, addtext="or"] | keyword "XOR" [add=op, addtext="xor"])
- `mulop`: switch("*" [add=op] | "/" [add=op] | keyword "DIV" [add=op, addtext="div"] | keyword "MOD" [add=op, addtext="mod"] | keyword "AND" [add=op, addtext="and"] | keyword "SHL" [add=op, addtext="shl"] | keyword "SHR" [add=op, addtext="shr"])
- `designator` [node=dsgn]: optional(code 64 [add=addr]); `ident` [add=node]; optionalloop(switch(sequence("."; keyword [add=node, err=err1]) | sequence("[" [add=node]; `exprlist` [err=err2]; "]" [err=err8]) | sequence("("; `exprlist` [err=err2]; ")" [err=err7])))
- `exprlist`: optionalloop "," (`expression`)
- `statement`: optionalswitch(`simplestatement` | `structstmt`)
- `stmtlist`: loop ";" (`statement`)
- `simplestatement`: switch(`assignstmt` | `callstmt` | switch(keyword "BREAK" [node=break] | keyword "CONTINUE" [node=continue] | keyword "EXIT" [node=exit]))
- `assignstmt` [node=assignstmt]: `designator`; ":"; "=" [skip=0, err=err9]; `expression` [err=err2]
- `callstmt` [node=callstmt]: `designator`
- `structstmt`: switch(`compoundstmt` | `conditionalstmt` | `loopstmt` | `trystmt` | `withstmt`)
- `compoundstmt` [node=compoundstmt]: keyword "BEGIN"; `stmtlist`; keyword "END" [err=err5]
- `conditionalstmt`: switch(`ifstmt` | `casestmt`)
- `ifstmt` [node=ifstmt]: keyword "IF"; `expression` [err=err2]; keyword "THEN" [err=err13]; `statement` [node=thenstmt]; optional(keyword "ELSE"; `statement` [node=elsestmt])
- `casestmt` [node=casestmt]: keyword "CASE"; `expression` [err=err2]; keyword "OF" [err=err12]; loop ";" (`caseselector`) [skip=1]; optional(keyword "ELSE"; `statement`); optional(";"); keyword "END" [err=err11]
- `caseselector` [node=caseselector]: `setconstructor` [err=err2]; ":" [err=err4]; `statement`
- `loopstmt`: switch(`repeatstmt` | `whilestmt` | `forstmt`)
- `repeatstmt` [node=repeatstmt]: keyword "REPEAT"; `stmtlist`; keyword "UNTIL" [err=err14]; `expression` [err=err2]
- `whilestmt` [node=whilestmt]: keyword "WHILE"; `expression` [err=err2]; keyword "DO" [err=err16]; `statement`
- `forstmt` [node=forstmt]: keyword "FOR"; `ident` [add=ident, err=err1]; ":" [err=err4]; "=" [skip=0, err=err9]; `expression` [err=err2]; switch(keyword "TO" | keyword "DOWNTO" [add=downto]) [err=err15]; `expression` [err=err2]; keyword "DO" [err=err16]; `statement`
- `trystmt` [node=trystmt]: keyword "TRY"; `stmtlist`; switch(sequence(keyword "FINALLY"; `stmtlist` [node=finallystmt]) | sequence(keyword "EXCEPT"; `stmtlist` [node=exceptstmt])) [err=err17]; keyword "END" [err=err11]
- `withstmt` [node=with]: keyword "WITH"; loop "," (`designator` [err=err2]); keyword "DO" [err=err16]; `statement`
- `proceduredeclsection`: switch(`proceduredecl` | `functiondecl`)
- `proceduredecl` [node=procedure]: `procedureheading`; ";" [err=err5]; `block`; ";" [err=err5]
- `procedureheading`: keyword "PROCEDURE"; `ident` [add=name, err=err1]; optional(`formalparameters`)
- `functiondecl` [node=function]: `functionheading`; ";" [err=err5]; `block`; ";" [err=err5]
- `functionheading`: keyword "FUNCTION"; `ident` [add=name, err=err1]; optional(`formalparameters`); ":" [err=err4]; `ident` [add=type, err=err1]
- `formalparameters` [node=parameters]: "("; optionalloop ";" (`formalparam`); ")" [err=err7]
- `formalparam`: optionalswitch(keyword "VAR" [node=varparams] | keyword "CONST"); `varlist`
'''

RPP = r'''
Keywords (19): `break`, `case`, `continue`, `define`, `default`, `delete`, `do`, `else`, `except`, `finally`, `for`, `in`, `is`, `if`, `new`, `return`, `switch`, `try`, `while`.
Error texts: err1 "Identifier expected"; err2 "Expression expected"; err3 "Statement expected"; err4 "':' expected"; err5 "';' expected"; err6 "'.' expected"; err7 "')' expected"; err8 "']' expected"; err9 "'=' expected"; err10 "'{' expected"; err11 "'}' expected"; err12 "'(' expected"; err13 "'DEFINE' expected"; err14 "'WHILE' expected"; err17 "'FINALLY' or 'EXCEPT' expected"; err18 "'[' expected"; err19 "'..' expected"; err20 "'>' expected".
Types: `int` with type "integer"; `long` with type "integer"; `void` with type "integer"; `bool` with type "boolean"; `float` with type "extended".
- `empty`: (empty)
- `program`: optional(`usesclause`); optionalloop(`declsection`); `compoundstmt` [err=err10]
- `usesclause` [node=uses]: "#"; keyword "INCLUDE"; loop "," (`string` [add=file, err=err1])
- `declsection`: switch(`constsection` | `functiondecl` | sequence(`varstmt`; ";" [err=err5]))
- `constsection`: "#"; keyword "DEFINE" [err=err13]; `constantdecl`
- `constantdecl` [node=const]: `ident` [add=ident, err=err1]; `expression` [err=err2]
- `varstmt` [node=var]: `ident` [add=type]; loop "," (`ident` [add=ident]; optional(`array`); optional(`initvalue`))
- `array` [node=array]: loop("["; optionalloop "," (`arraydim` [err=err2]); "]" [err=err8])
- `arraydim` [node=dim]: `expression`
- `initvalue` [node=init]: "="; `expression` [err=err2]
- `expression` [node=expr]: `simpleexpression`; optionalloop(`relop`; `simpleexpression`)
- `simpleexpression`: optional("-" [add=op, addtext="unminus"]); `term`; optionalloop(`addop`; `term`)
- `term`: `factor`; optionalloop(`mulop`; `factor`)
- `factor`: switch(`designator` | `number` [add=number] | `string` [add=string] | sequence("(" [add=op]; `expression` [err=err2]; ")" [add=op, err=err7]) | sequence("!" [add=op, addtext="not"]; `factor` [err=err2]) | sequence("["; `setconstructor` [err=err2]; "]" [err=err8]) | `newoperator` | sequence("<"; `frstring`; ">" [err=err20]))
- `setconstructor` [node=set]: loop "," (`setnode`)
- `setnode`: `expression`; optional("."; "." [add=range]; `expression`)
- `newoperator` [node=new]: keyword "NEW"; `designator` [err=err2]
- `relop`: switch(sequence(">"; "=" [skip=0, add=op, addtext=">="]) | sequence("<"; "=" [skip=0, add=op, addtext="<="]) | ">" [add=op, addtext=">"] | "<" [add=op, addtext="<"] | sequence("="; "=" [skip=0, add=op, addtext="="]) | sequence("!"; "=" [skip=0, add=op, addtext="<>"]) | keyword "IN" [add=op, addtext="in"] | keyword "IS" [add=op, addtext="is"])
- `addop`: switch("+" [add=op] | "-" [add=op] | sequence("|"; "|" [add=op, addtext="or"]) | "^" [add=op, addtext="xor"])
- `mulop`: switch("*" [add=op] | "/" [add=op] | keyword "DIV" [add=op, addtext="div"] | "%" [add=op, addtext="mod"] | sequence("&"; "&" [add=op, addtext="and"]) | sequence("<"; "<" [skip=0, add=op, addtext="shl"]) | sequence(">"; ">" [skip=0, add=op, addtext="shr"]))
- `designator` [node=dsgn]: optional("&" [add=addr]); `ident` [add=node]; optionalloop(switch(sequence("."; keyword [add=node]) | sequence("[" [add=node]; `exprlist` [err=err2]; "]" [err=err8]; optionalloop("["; `exprlist` [err=err2]; "]" [err=err8])) | sequence("("; optional(`exprlist`); ")" [err=err7])))
- `exprlist`: loop "," (`expression`)
- `statement`: optionalswitch(sequence(`simplestatement`; ";" [err=err5]) | `structstmt` | `emptystmt`)
- `emptystmt` [node=empty]: ";"
- `stmtlist`: loop(`statement`)
- `simplestatement`: switch(`deletestmt` | `varstmt` | `returnstmt` | keyword "BREAK" [node=break] | keyword "CONTINUE" [node=continue] | keyword "EXIT" [node=exit] | `assignstmt` | `callstmt`)
- `deletestmt` [node=delete]: keyword "DELETE"; `designator` [err=err2]
- `assignstmt` [node=assignstmt]: `designator`; switch(sequence("+" [opt=1, add=modificator]; "=" [skip=0]) | sequence("-" [opt=1, add=modificator]; "=" [skip=0]) | sequence("*" [opt=1, add=modificator]; "=" [skip=0]) | sequence("/" [opt=1, add=modificator]; "=" [skip=0]) | "="); `expression` [err=err2]
- `callstmt` [node=callstmt]: `designator`; optionalswitch(sequence("+"; "+" [skip=0, add=modificator]) | sequence("-"; "-" [skip=0, add=modificator]))
- `returnstmt` [node=return]: keyword "RETURN"; optional(`expression`)
- `structstmt`: switch(`compoundstmt` | `conditionalstmt` | `loopstmt` | `trystmt`)
- `compoundstmt` [node=compoundstmt]: "{"; optional(`stmtlist`); "}" [err=err11]
- `conditionalstmt`: switch(`ifstmt` | `casestmt`)
- `ifstmt` [node=ifstmt]: keyword "IF"; "(" [err=err12]; `expression` [err=err2]; ")" [err=err7]; `statement` [node=thenstmt]; optional(keyword "ELSE"; `statement` [node=elsestmt])
- `casestmt` [node=casestmt]: keyword "SWITCH"; "(" [err=err12]; `expression` [err=err2]; ")" [err=err7]; "{" [err=err10]; loop(`caseselector`); optional(keyword "DEFAULT"; ":" [err=err4]; `statement`); "}" [err=err11]
- `caseselector` [node=caseselector]: keyword "CASE"; `setconstructor` [err=err2]; ":" [err=err4]; `statement`
- `loopstmt`: switch(`repeatstmt` | `whilestmt` | `forstmt`)
- `repeatstmt` [node=repeatstmt]: keyword "DO"; `statement`; optional(";"); keyword "WHILE" [err=err14]; "(" [err=err12]; `expression` [err=err2]; `empty` [add=inverse]; ")" [err=err7]; ";" [err=err5]
- `whilestmt` [node=whilestmt]: keyword "WHILE"; "(" [err=err12]; `expression` [err=err2]; ")" [err=err7]; `statement`
- `forstmt` [node=cppforstmt]: keyword "FOR"; "(" [err=err12]; `forcompoundstmt`; ";" [err=err5]; `expression` [err=err2]; ";" [err=err5]; `forcompoundstmt`; ")" [err=err7]; `statement`
- `forcompoundstmt` [node=compoundstmt]: loop "," (`forstmtitem`)
- `forstmtitem`: switch(`assignstmt` | `varstmt` | `callstmt` | `empty` [node=empty])
- `trystmt` [node=trystmt]: keyword "TRY"; `compoundstmt`; switch(sequence(keyword "FINALLY"; `compoundstmt` [node=finallystmt]) | sequence(keyword "EXCEPT"; `compoundstmt` [node=exceptstmt])) [err=err17]
- `functiondecl` [node=function]: `functionheading`; `compoundstmt`
- `functionheading`: `ident` [add=type]; `ident` [add=name]; `formalparameters`
- `formalparameters` [node=parameters]: "("; optionalloop "," (`formalparam`); ")" [err=err7]
- `formalparam` [node=var]: `ident` [add=type]; optional("&" [add=varparam]); `ident` [add=ident, err=err1]; optional(`initvalue`)
'''

ZEZOR = r'''
Keywords (40): `addressof`, `and`, `as`, `byref`, `byval`, `case`, `catch`, `delete`, `dim`, `do`, `else`, `elseif`, `end`, `endif`, `exit`, `finally`, `for`, `function`, `if`, `imports`, `is`, `loop`, `mod`, `new`, `next`, `not`, `or`, `rem`, `return`, `select`, `set`, `step`, `sub`, `then`, `to`, `try`, `wend`, `while`, `with`, `xor`.
Error texts: err1 "Identifier expected"; err2 "Expression expected"; err3 "End of line expected"; err4 "':' expected"; err5 "';' expected"; err6 "'.' expected"; err7 "')' expected"; err8 "']' expected"; err9 "'=' expected"; err10 "'TO' expected"; err11 "'END' expected"; err12 "'(' expected"; err13 "'THEN' expected"; err14 "'WHILE' expected"; err15 "'CASE' expected"; err16 "'SELECT' expected"; err17 "'FINALLY' or 'CATCH' expected"; err18 "'[' expected"; err19 "'..' expected"; err20 "'>' expected"; err21 "'WEND' expected"; err22 "'NEXT' expected"; err23 "'WITH' expected"; err24 "'TRY' expected"; err25 "'SUB' expected"; err26 "'FUNCTION' expected"; err27 "'ELSE' expected"; err28 "'IF' expected".
Types: `decimal` with type "extended".
- `empty`: (empty)
- `program`: `statements`
- `statements` [node=compoundstmt]: loop(switch(`eol` | sequence(`statementlist`; `eol` [err=err3])))
- `statementlist`: loop ":" (`statement`)
- `importstmt` [node=uses]: keyword "IMPORTS"; loop "," (`string` [add=file, err=err1])
- `dimstmt`: keyword "DIM"; loop "," (`vardecl`)
- `vardecl` [node=var]: `ident` [add=ident, err=err1, term=1]; optional(`array`); optional(`asclause`); optional(`initvalue`)
- `asclause`: keyword "AS"; `ident` [add=type, err=err1]
- `array` [node=array]: "["; loop "," (`arraydim` [err=err2]); "]" [err=err8]
- `arraydim` [node=dim]: `expression`
- `initvalue` [node=init]: "="; `expression` [err=err2]
- `expression` [node=expr]: `simpleexpression`; optionalloop(`relop`; `simpleexpression`)
- `simpleexpression`: optional("-" [add=op, addtext="unminus"]); `term`; optionalloop(`addop`; `term`)
- `term`: `factor`; optionalloop(`mulop`; `factor`)
- `factor`: switch(`designator` | `number` [add=number] | `string` [add=string] | sequence("(" [add=op]; `expression` [err=err2]; ")" [add=op, err=err7]) | sequence(keyword "NOT" [add=op, addtext="not"]; `factor` [err=err2]) | sequence("["; `setconstructor` [err=err2]; "]" [err=err8]) | `newoperator` | sequence("<"; `frstring`; ">" [err=err20]))
- `setconstructor` [node=set]: loop "," (`setnode`)
- `setnode`: `expression`; optional("."; "." [add=range]; `expression`)
- `newoperator` [node=new]: keyword "NEW"; `designator` [err=err2]
- `relop`: switch(sequence(">"; "=" [skip=0, add=op, addtext=">="]) | sequence("<"; ">" [skip=0, add=op, addtext="<>"]) | sequence("<"; "=" [skip=0, add=op, addtext="<="]) | ">" [add=op, addtext=">"] | "<" [add=op, addtext="<"] | "=" [add=op, addtext="="] | keyword "IN" [add=op, addtext="in"] | keyword "IS" [add=op, addtext="is"])
- `addop`: switch("+" [add=op] | "-" [add=op] | "&" [add=op, addtext="strcat"] | keyword "OR" [add=op, addtext="or"] | keyword "XOR" [add=op, addtext="xor"])
- `mulop`: switch("*" [add=op] | "/" [add=op] | "\" [add=op, addtext="div"] | keyword "MOD" [add=op, addtext="mod"] | keyword "AND" [add=op, addtext="and"])
- `designator` [node=dsgn]: optional(keyword "ADDRESSOF" [add=addr]); `ident` [add=node]; optionalloop(switch(sequence("."; keyword [add=node]) | sequence("[" [add=node]; `exprlist` [err=err2]; "]" [err=err8]) | sequence("("; optional(`exprlist`); ")" [err=err7])))
- `exprlist`: loop "," (`expression`)
- `statement`: switch(`breakstmt` | `casestmt` | `continuestmt` | `deletestmt` | `dimstmt` | `dostmt` | `exitstmt` | `forstmt` | `funcstmt` | `ifstmt` | `importstmt` | `procstmt` | `returnstmt` | `setstmt` | `trystmt` | `whilestmt` | `withstmt` | `assignstmt` | `callstmt`)
- `breakstmt`: keyword "BREAK" [node=break]
- `continuestmt`: keyword "CONTINUE" [node=continue]
- `exitstmt`: keyword "EXIT" [node=exit]
- `deletestmt` [node=delete]: keyword "DELETE"; `designator` [err=err2]
- `setstmt` [node=assignstmt]: keyword "SET"; `assignstmt` [err=err2]
- `assignstmt` [node=assignstmt]: `designator`; switch(sequence("+" [add=modificator]; "=" [skip=0]) | sequence("-" [add=modificator]; "=" [skip=0]) | sequence("*" [add=modificator]; "=" [skip=0]) | sequence("/" [add=modificator]; "=" [skip=0]) | "="); `expression` [err=err2]
- `callstmt` [node=callstmt]: `designator`; optionalswitch(sequence("+"; "+" [skip=0, add=modificator]) | sequence("-"; "-" [skip=0, add=modificator]))
- `returnstmt` [node=return]: keyword "RETURN"; optional(`expression`)
- `ifstmt` [node=ifstmt]: keyword "IF"; `expression` [err=err2]; keyword "THEN" [err=err13]; `thenstmt`
- `thenstmt`: switch(sequence(`eol`; optional(`statements` [node=thenstmt]); optionalswitch(`elseifstmt` [node=elsestmt] | `elsestmt` [node=elsestmt]); keyword "END" [err=err11]; keyword "IF" [err=err28]) | `statementlist` [node=thenstmt])
- `elseifstmt` [node=ifstmt]: keyword "ELSEIF"; `expression` [err=err2]; keyword "THEN" [err=err13]; switch(sequence(`eol`; optional(`statements` [node=thenstmt]); optionalswitch(`elseifstmt` [node=elsestmt] | `elsestmt` [node=elsestmt])) | `statement` [node=thenstmt])
- `elsestmt`: keyword "ELSE"; switch(sequence(`eol`; optional(`statements`)) | `statement`)
- `casestmt` [node=casestmt]: keyword "SELECT"; keyword "CASE" [err=err15]; `expression` [err=err2]; `eol`; loop(`caseselector`); optional(keyword "CASE"; keyword "ELSE" [err=err27]; ":" [err=err4]; `statements`); keyword "END" [err=err11]; keyword "SELECT" [err=err16]
- `caseselector` [node=caseselector]: keyword "CASE"; `setconstructor`; ":" [err=err4]; `statements`
- `dostmt` [node=repeatstmt]: keyword "DO"; optional(`statements`); keyword "LOOP"; switch(sequence(keyword "UNTIL"; `expression` [err=err2]) | sequence(keyword "WHILE" [err=err14]; `expression` [err=err2]; `empty` [add=inverse]))
- `whilestmt` [node=whilestmt]: keyword "WHILE"; `expression` [err=err2]; optional(`statements`); keyword "WEND" [err=err21]
- `forstmt` [node=vbforstmt]: keyword "FOR"; `ident` [add=ident, err=err1]; "=" [err=err9]; `expression` [err=err2]; keyword "TO" [err=err10]; `expression` [err=err2]; optional(keyword "STEP"; `expression` [err=err2]); `eol`; optional(`statements`); keyword "NEXT" [err=err22]
- `trystmt` [node=trystmt]: keyword "TRY"; `statements`; switch(sequence(keyword "FINALLY"; optional(`statements` [node=finallystmt])) | sequence(keyword "CATCH"; optional(`statements` [node=exceptstmt]))) [err=err17]; keyword "END"; keyword "TRY" [err=err24]
- `withstmt` [node=with]: keyword "WITH"; `designator` [err=err2]; `eol`; `statements`; keyword "END"; keyword "WITH" [err=err23]
- `procstmt` [node=procedure]: keyword "SUB"; `ident` [add=name, err=err1]; optional(`formalparameters`); `eol`; optional(`statements`); keyword "END" [err=err11]; `empty` [node=exit]; keyword "SUB" [err=err25]
- `funcstmt` [node=function]: keyword "FUNCTION"; `ident` [add=name, err=err1]; optional(`formalparameters`); optional(`asclause`); `eol`; optional(`statements`); keyword "END" [err=err11]; `empty` [node=exit]; keyword "FUNCTION" [err=err26]
- `formalparameters` [node=parameters]: "("; optionalloop "," (`formalparam`); ")" [err=err7]
- `formalparam`: optionalswitch(keyword "BYREF" [node=varparams] | keyword "BYVAL"); `vardecl`
'''

JSCRIPT = r'''
Keywords (22): `break`, `case`, `continue`, `default`, `delete`, `do`, `else`, `except`, `finally`, `for`, `function`, `import`, `in`, `is`, `if`, `new`, `return`, `switch`, `try`, `var`, `while`, `with`.
Error texts: err1 "Identifier expected"; err2 "Expression expected"; err3 "Statement expected"; err4 "':' expected"; err5 "';' expected"; err6 "'.' expected"; err7 "')' expected"; err8 "']' expected"; err9 "'=' expected"; err10 "'{' expected"; err11 "'}' expected"; err12 "'(' expected"; err14 "'WHILE' expected"; err17 "'FINALLY' or 'EXCEPT' expected"; err18 "'[' expected"; err19 "'..' expected"; err20 "'>' expected".
Types: none (an empty `types` element).
- `empty`: (empty)
- `program`: `statements`
- `statements` [node=compoundstmt]: optionalloop(`statement`)
- `block`: "{"; `statements`; "}" [err=err11]
- `importstmt` [node=uses]: keyword "IMPORT"; loop "," (`string` [add=file, err=err1])
- `varstmt`: keyword "VAR"; loop "," (`vardecl`)
- `vardecl` [node=var]: `ident` [add=ident]; optional(`array`); optional(`initvalue`)
- `array` [node=array]: "["; loop "," (`arraydim` [err=err2]); "]" [err=err8]
- `arraydim` [node=dim]: `expression`
- `initvalue` [node=init]: "="; `expression` [err=err2]
- `expression` [node=expr]: `simpleexpression`; optionalloop(`relop`; `simpleexpression`)
- `simpleexpression`: optional("-" [add=op, addtext="unminus"]); `term`; optionalloop(`addop`; `term`)
- `term`: `factor`; optionalloop(`mulop`; `factor`)
- `factor`: switch(`designator` | `number` [add=number] | `string` [add=string] | sequence("(" [add=op]; `expression` [err=err2]; ")" [add=op, err=err7]) | sequence("!" [add=op, addtext="not"]; `factor` [err=err2]) | sequence("["; `setconstructor` [err=err2]; "]" [err=err8]) | `newoperator` | sequence("<"; `frstring`; ">" [err=err20]))
- `setconstructor` [node=set]: loop "," (`setnode`)
- `setnode`: `expression`; optional("."; "." [add=range]; `expression`)
- `newoperator` [node=new]: keyword "NEW"; `designator` [err=err2]
- `relop`: switch(sequence(">"; "=" [skip=0, add=op, addtext=">="]) | sequence("<"; "=" [skip=0, add=op, addtext="<="]) | ">" [add=op, addtext=">"] | "<" [add=op, addtext="<"] | sequence("="; "=" [skip=0, add=op, addtext="="]) | sequence("!"; "=" [skip=0, add=op, addtext="<>"]) | keyword "IN" [add=op, addtext="in"] | keyword "IS" [add=op, addtext="is"])
- `addop`: switch("+" [add=op] | "-" [add=op] | sequence("|"; "|" [add=op, addtext="or"]) | "^" [add=op, addtext="xor"])
- `mulop`: switch("*" [add=op] | "/" [add=op] | keyword "DIV" [add=op, addtext="div"] | "%" [add=op, addtext="mod"] | sequence("&"; "&" [add=op, addtext="and"]) | sequence("<"; "<" [skip=0, add=op, addtext="shl"]) | sequence(">"; ">" [skip=0, add=op, addtext="shr"]))
- `designator` [node=dsgn]: optional("&" [add=addr]); `ident` [add=node]; optionalloop(switch(sequence("."; keyword [add=node]) | sequence("[" [add=node]; `exprlist` [err=err2]; "]" [err=err8]) | sequence("("; optional(`exprlist`); ")" [err=err7])))
- `exprlist`: loop "," (`expression`)
- `statement`: switch(`breakstmt` | `continuestmt` | `deletestmt` | `dowhilestmt` | `forstmt` | `functionstmt` | `ifstmt` | `importstmt` | `returnstmt` | `switchstmt` | `trystmt` | `varstmt` | `whilestmt` | `withstmt` | `assignstmt` | `callstmt` | `block`); optional(";")
- `breakstmt`: keyword "BREAK" [node=break]
- `continuestmt`: keyword "CONTINUE" [node=continue]
- `deletestmt` [node=delete]: keyword "DELETE"; `designator` [err=err2]
- `assignstmt` [node=assignstmt]: `designator`; switch(sequence("+" [add=modificator]; "=" [skip=0]) | sequence("-" [add=modificator]; "=" [skip=0]) | sequence("*" [add=modificator]; "=" [skip=0]) | sequence("/" [add=modificator]; "=" [skip=0]) | "="); `expression` [err=err2]
- `callstmt` [node=callstmt]: `designator`; optionalswitch(sequence("+"; "+" [skip=0, add=modificator]) | sequence("-"; "-" [skip=0, add=modificator]))
- `returnstmt` [node=return]: keyword "RETURN"; optional(`expression`)
- `ifstmt` [node=ifstmt]: keyword "IF"; "(" [err=err12]; `expression` [err=err2]; ")" [err=err7]; `statement` [node=thenstmt]; optional(keyword "ELSE"; `statement` [node=elsestmt])
- `switchstmt` [node=casestmt]: keyword "SWITCH"; "(" [err=err12]; `expression` [err=err2]; ")" [err=err7]; "{" [err=err10]; loop(`caseselector`); optional(keyword "DEFAULT"; ":" [err=err4]; `statement`); "}" [err=err11]
- `caseselector` [node=caseselector]: keyword "CASE"; `setconstructor` [err=err2]; ":" [err=err4]; `statement`
- `dowhilestmt` [node=repeatstmt]: keyword "DO"; `statement`; optional(";"); keyword "WHILE" [err=err14]; "(" [err=err12]; `expression` [err=err2]; `empty` [add=inverse]; ")" [err=err7]; ";" [err=err5]
- `whilestmt` [node=whilestmt]: keyword "WHILE"; "(" [err=err12]; `expression` [err=err2]; ")" [err=err7]; `statement`
- `forstmt` [node=cppforstmt]: keyword "FOR"; "(" [err=err12]; `forstmtitem`; ";" [err=err5]; `expression` [err=err2]; ";" [err=err5]; `forstmtitem`; ")" [err=err7]; `statement`
- `forstmtitem`: switch(`assignstmt` | `callstmt` | `varstmt` | `empty` [node=empty])
- `trystmt` [node=trystmt]: keyword "TRY"; `statement`; switch(sequence(keyword "FINALLY"; `statement` [node=finallystmt]) | sequence(keyword "EXCEPT"; `statement` [node=exceptstmt])) [err=err17]
- `functionstmt` [node=function]: `functionheading`; `block`
- `functionheading`: keyword "FUNCTION"; `ident` [add=name, err=err2]; `formalparameters`
- `formalparameters` [node=parameters]: "("; optionalloop "," (`formalparam`); ")" [err=err7]
- `formalparam` [node=var]: optional("&" [add=varparam]); `ident` [add=ident]
- `withstmt` [node=with]: keyword "WITH"; "("; `designator` [err=err2]; ")" [err=err7]; `statement`
'''

LANGUAGES = [
    ("lang_rirorevazuru.xml", "RiroreVazuru", [
        ("commentline1", "//"), ("commentblock1", "{,}"), ("commentblock2", "(*,*)"),
        ("stringquotes", "'"), ("hexsequence", "$")], RIRORE),
    ("lang_rppedizor.xml", "R++Edizor", [
        ("commentline1", "//"), ("commentblock1", "/*,*/"), ("commentblock2", "/*,*/"),
        ("stringquotes", '"'), ("hexsequence", "0x"), ("specstrchar", "1"),
        ("casesensitive", "1")], RPP),
    ("lang_zezorazudav.xml", "ZezorAzudav", [
        ("commentline1", "'"), ("commentline2", "rem"), ("commentblock1", "/\\,/\\"),
        ("commentblock2", "/\\,/\\"), ("stringquotes", '"'), ("hexsequence", "0x"),
        ("declarevars", "0"), ("skipeol", "0"), ("skipchar", "_")], ZEZOR),
    ("lang_jscript.xml", "JScript", [
        ("commentline1", "//"), ("commentblock1", "/*,*/"), ("commentblock2", "/*,*/"),
        ("stringquotes", '"'), ("hexsequence", "0x"), ("specstrchar", "1"),
        ("declarevars", "0")], JSCRIPT),
]


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    for file_name, name, settings, data in LANGUAGES:
        text = language_xml(name, settings, data)
        xml.dom.minidom.parseString(text)  # must be well-formed
        path = os.path.normpath(os.path.join(OUT_DIR, file_name))
        if check:
            with open(path, encoding="ascii", newline="") as f:
                if f.read() != text:
                    print("differs:", path)
                    failed = True
        else:
            with open(path, "w", encoding="ascii", newline="") as f:
                f.write(text)
            print("wrote", path, len(text))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
