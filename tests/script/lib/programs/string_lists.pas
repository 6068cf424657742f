// String lists: adding, inserting, deleting, searching, text and sorting.
// Each line printed is "call = result"; the expected lines are made by
// scripts/gen_library_expected.py.
var
  list, sorted: TStringList;

function Joined(l: TStringList): String;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to l.Count - 1 do
  begin
    if i > 0 then Result := Result + ',';
    Result := Result + l[i];
  end;
end;
begin
  list := TStringList.Create;
  list.Add('pear');
  list.Add('apple');
  list.Add('Плум');
  list.Add('банан');
  WriteLn('Count = ' + IntToStr(list.Count));
  WriteLn('Strings[1] = ' + list[1]);
  WriteLn('IndexOf(''APPLE'') = ' + IntToStr(list.IndexOf('APPLE')));
  WriteLn('IndexOf(''fig'') = ' + IntToStr(list.IndexOf('fig')));
  list.Insert(0, 'fig');
  WriteLn('Insert(0, ''fig'') = ' + Joined(list));
  list.Delete(2);
  WriteLn('Delete(2) = ' + Joined(list));
  list[0] := 'kiwi';
  WriteLn('Strings[0] := ''kiwi'' = ' + Joined(list));
  WriteLn('Length(Text) = ' + IntToStr(Length(list.Text)));
  list.Text := 'one' + #13#10 + 'two' + #10 + 'three' + #13 + 'four';
  WriteLn('Text := ... Count = ' + IntToStr(list.Count));
  WriteLn('Text := ... = ' + Joined(list));
  list.Clear;
  WriteLn('Clear Count = ' + IntToStr(list.Count));
  list.Add('b');
  list.Add('a');
  list.Add('B');
  list.Add('c');
  list.Sort;
  WriteLn('Sort = ' + Joined(list));
  list.Free;
  sorted := TStringList.Create;
  sorted.Sorted := True;
  sorted.Duplicates := dupIgnore;
  sorted.Add('zeta');
  sorted.Add('Alpha');
  sorted.Add('zeta');
  sorted.Add('beta');
  WriteLn('Sorted dupIgnore = ' + Joined(sorted));
  WriteLn('Sorted IndexOf(''beta'') = ' + IntToStr(sorted.IndexOf('beta')));
  sorted.Free;
end.
