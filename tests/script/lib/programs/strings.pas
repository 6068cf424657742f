// String functions: copying, searching, editing, case and comparison.
// Each line printed is "call = result"; the expected lines are made by
// scripts/gen_library_expected.py.
var
  s: String;

procedure ShowCompare(a, b: String);
var
  r: String;
begin
  r := '0';
  if CompareText(a, b) < 0 then r := '-1';
  if CompareText(a, b) > 0 then r := '1';
  WriteLn('CompareText(''' + a + ''', ''' + b + ''') = ' + r);
end;
begin
  WriteLn('Copy(''abcdef'', 3, 2) = ' + Copy('abcdef', 3, 2));
  WriteLn('Copy(''abcdef'', 0, 2) = ' + Copy('abcdef', 0, 2));
  WriteLn('Copy(''abcdef'', -3, 2) = ' + Copy('abcdef', -3, 2));
  WriteLn('Copy(''abcdef'', 5, 10) = ' + Copy('abcdef', 5, 10));
  WriteLn('Copy(''abcdef'', 7, 1) = ' + Copy('abcdef', 7, 1));
  WriteLn('Copy(''abcdef'', 2, 0) = ' + Copy('abcdef', 2, 0));
  WriteLn('Copy(''abcdef'', 2, -1) = ' + Copy('abcdef', 2, -1));
  WriteLn('Copy('''', 1, 1) = ' + Copy('', 1, 1));
  WriteLn('IntToStr(Pos(''c'', ''abc'')) = ' + IntToStr(Pos('c', 'abc')));
  WriteLn('IntToStr(Pos(''x'', ''abc'')) = ' + IntToStr(Pos('x', 'abc')));
  WriteLn('IntToStr(Pos('''', ''abc'')) = ' + IntToStr(Pos('', 'abc')));
  WriteLn('IntToStr(Pos(''bc'', ''abcbc'')) = ' + IntToStr(Pos('bc', 'abcbc')));
  WriteLn('IntToStr(Pos(''abcd'', ''abc'')) = ' + IntToStr(Pos('abcd', 'abc')));
  WriteLn('''['' + Trim(''  a b  '') + '']'' = ' + '[' + Trim('  a b  ') + ']');
  WriteLn('''['' + Trim(#9 + ''x'' + #13#10) + '']'' = ' + '[' + Trim(#9 + 'x' + #13#10) + ']');
  WriteLn('''['' + Trim(''   '') + '']'' = ' + '[' + Trim('   ') + ']');
  WriteLn('Uppercase(''abc xyz'') = ' + Uppercase('abc xyz'));
  WriteLn('Uppercase(''привет, мир ё'') = ' + Uppercase('привет, мир ё'));
  WriteLn('Lowercase(''ABC XYZ'') = ' + Lowercase('ABC XYZ'));
  WriteLn('Lowercase(''ПРИВЕТ Ё'') = ' + Lowercase('ПРИВЕТ Ё'));
  WriteLn('NameCase(''hELLO wORLD'') = ' + NameCase('hELLO wORLD'));
  WriteLn('NameCase(''иван иВАНОВ'') = ' + NameCase('иван иВАНОВ'));
  WriteLn('NameCase('' a  b'') = ' + NameCase(' a  b'));
  WriteLn('Chr(65) = ' + Chr(65));
  WriteLn('IntToStr(Ord(''A'')) = ' + IntToStr(Ord('A')));
  WriteLn('IntToStr(Ord(''Я'')) = ' + IntToStr(Ord('Я')));
  WriteLn('IntToStr(Length(''abcdef'')) = ' + IntToStr(Length('abcdef')));
  WriteLn('IntToStr(Length('''')) = ' + IntToStr(Length('')));
  WriteLn('IntToStr(Length(''где'')) = ' + IntToStr(Length('где')));
  WriteLn('ExtractFilePath(''/home/user/report.fr3'') = ' + ExtractFilePath('/home/user/report.fr3'));
  WriteLn('ExtractFilePath(''report.fr3'') = ' + ExtractFilePath('report.fr3'));
  WriteLn('ExtractFilePath(''/report.fr3'') = ' + ExtractFilePath('/report.fr3'));
  WriteLn('ExtractFilePath(''/home/user/'') = ' + ExtractFilePath('/home/user/'));
  ShowCompare('abc', 'ABD');
  ShowCompare('abc', 'ABC');
  ShowCompare('b', 'A');
  ShowCompare('zoo', 'арбуз');
  ShowCompare('Яблоко', 'apple');
  ShowCompare('арбуз', 'Арбуз');
  ShowCompare('ёж', 'ЁЖ');
  ShowCompare('еж', 'ёж');
  ShowCompare('', 'a');
  ShowCompare('ab', 'a');
  s := 'abcdef';
  Delete(s, 2, 3);
  WriteLn('Delete(''abcdef'', 2, 3) = [' + s + ']');
  s := 'abcdef';
  Delete(s, 0, 2);
  WriteLn('Delete(''abcdef'', 0, 2) = [' + s + ']');
  s := 'abcdef';
  Delete(s, 5, 10);
  WriteLn('Delete(''abcdef'', 5, 10) = [' + s + ']');
  s := 'abcdef';
  Delete(s, 7, 1);
  WriteLn('Delete(''abcdef'', 7, 1) = [' + s + ']');
  s := 'abcdef';
  Delete(s, 2, -1);
  WriteLn('Delete(''abcdef'', 2, -1) = [' + s + ']');
  s := 'abc';
  Insert('X', s, 2);
  WriteLn('Insert(''X'', ''abc'', 2) = [' + s + ']');
  s := 'abc';
  Insert('X', s, 0);
  WriteLn('Insert(''X'', ''abc'', 0) = [' + s + ']');
  s := 'abc';
  Insert('X', s, 4);
  WriteLn('Insert(''X'', ''abc'', 4) = [' + s + ']');
  s := 'abc';
  Insert('X', s, 10);
  WriteLn('Insert(''X'', ''abc'', 10) = [' + s + ']');
  s := '';
  Insert('X', s, 1);
  WriteLn('Insert(''X'', '''', 1) = [' + s + ']');
  s := 'abcdef';
  SetLength(s, 3);
  WriteLn('SetLength(''abcdef'', 3) = [' + s + ']');
  s := 'abcdef';
  SetLength(s, 0);
  WriteLn('SetLength(''abcdef'', 0) = [' + s + ']');
end.
