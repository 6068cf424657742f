// Conversions between numbers, dates and text.
// Each line printed is "call = result"; the expected lines are made by
// scripts/gen_library_expected.py.
function BoolText(b: Boolean): String;
begin
  if b then Result := 'True' else Result := 'False';
end;
begin
  WriteLn('IntToStr(0) = ' + IntToStr(0));
  WriteLn('IntToStr(-2147483647) = ' + IntToStr(-2147483647));
  WriteLn('IntToStr(2147483647) = ' + IntToStr(2147483647));
  WriteLn('FloatToStr(0) = ' + FloatToStr(0));
  WriteLn('FloatToStr(1.5) = ' + FloatToStr(1.5));
  WriteLn('FloatToStr(-1.5) = ' + FloatToStr(-1.5));
  WriteLn('FloatToStr(0.1) = ' + FloatToStr(0.1));
  WriteLn('FloatToStr(1/3) = ' + FloatToStr(1/3));
  WriteLn('FloatToStr(2/3) = ' + FloatToStr(2/3));
  WriteLn('FloatToStr(100) = ' + FloatToStr(100));
  WriteLn('FloatToStr(1E15) = ' + FloatToStr(1E15));
  WriteLn('FloatToStr(1E16) = ' + FloatToStr(1E16));
  WriteLn('FloatToStr(123456789012345678) = ' + FloatToStr(123456789012345678));
  WriteLn('FloatToStr(1.23456789012345678) = ' + FloatToStr(1.23456789012345678));
  WriteLn('FloatToStr(0.0001) = ' + FloatToStr(0.0001));
  WriteLn('FloatToStr(0.00001) = ' + FloatToStr(0.00001));
  WriteLn('FloatToStr(1.5E-10) = ' + FloatToStr(1.5E-10));
  WriteLn('FloatToStr(-1.5E300) = ' + FloatToStr(-1.5E300));
  WriteLn('FloatToStr(12345.678) = ' + FloatToStr(12345.678));
  WriteLn('FloatToStr(0.1 + 0.2) = ' + FloatToStr(0.1 + 0.2));
  WriteLn('FloatToStr(1E100) = ' + FloatToStr(1E100));
  WriteLn('FloatToStr(999999999999999) = ' + FloatToStr(999999999999999));
  WriteLn('FloatToStr(9999999999999999) = ' + FloatToStr(9999999999999999));
  WriteLn('IntToStr(StrToInt(''123'')) = ' + IntToStr(StrToInt('123')));
  WriteLn('IntToStr(StrToInt(''-42'')) = ' + IntToStr(StrToInt('-42')));
  WriteLn('IntToStr(StrToInt('' 7'')) = ' + IntToStr(StrToInt(' 7')));
  WriteLn('IntToStr(StrToInt(''$FF'')) = ' + IntToStr(StrToInt('$FF')));
  WriteLn('IntToStr(StrToInt(''+5'')) = ' + IntToStr(StrToInt('+5')));
  WriteLn('IntToStr(StrToInt(''2147483647'')) = ' + IntToStr(StrToInt('2147483647')));
  WriteLn('FloatToStr(StrToFloat(''1,5'')) = ' + FloatToStr(StrToFloat('1,5')));
  WriteLn('FloatToStr(StrToFloat(''-0,25'')) = ' + FloatToStr(StrToFloat('-0,25')));
  WriteLn('FloatToStr(StrToFloat(''1E3'')) = ' + FloatToStr(StrToFloat('1E3')));
  WriteLn('FloatToStr(StrToFloat(''12'')) = ' + FloatToStr(StrToFloat('12')));
  WriteLn('FloatToStr(StrToFloat('',5'')) = ' + FloatToStr(StrToFloat(',5')));
  WriteLn('FloatToStr(StrToFloat(''1,5e-3'')) = ' + FloatToStr(StrToFloat('1,5e-3')));
  WriteLn('FloatToStr(StrToDate(''05.03.2024'')) = ' + FloatToStr(StrToDate('05.03.2024')));
  WriteLn('FloatToStr(StrToDate(''5.3.2024'')) = ' + FloatToStr(StrToDate('5.3.2024')));
  WriteLn('FloatToStr(StrToDate(''05.03.24'')) = ' + FloatToStr(StrToDate('05.03.24')));
  WriteLn('FloatToStr(StrToTime(''12:00'')) = ' + FloatToStr(StrToTime('12:00')));
  WriteLn('FloatToStr(StrToTime(''6:00:00'')) = ' + FloatToStr(StrToTime('6:00:00')));
  WriteLn('FloatToStr(StrToTime(''18:30:15'')) = ' + FloatToStr(StrToTime('18:30:15')));
  WriteLn('FloatToStr(StrToDateTime(''05.03.2024 12:00'')) = ' + FloatToStr(StrToDateTime('05.03.2024 12:00')));
  WriteLn('FloatToStr(StrToDateTime(''05.03.2024'')) = ' + FloatToStr(StrToDateTime('05.03.2024')));
  WriteLn('BoolText(ValidInt(''12'')) = ' + BoolText(ValidInt('12')));
  WriteLn('BoolText(ValidInt(''12a'')) = ' + BoolText(ValidInt('12a')));
  WriteLn('BoolText(ValidInt('''')) = ' + BoolText(ValidInt('')));
  WriteLn('BoolText(ValidInt(''$1F'')) = ' + BoolText(ValidInt('$1F')));
  WriteLn('BoolText(ValidInt(''99999999999'')) = ' + BoolText(ValidInt('99999999999')));
  WriteLn('BoolText(ValidFloat(''1,5'')) = ' + BoolText(ValidFloat('1,5')));
  WriteLn('BoolText(ValidFloat(''1.5'')) = ' + BoolText(ValidFloat('1.5')));
  WriteLn('BoolText(ValidFloat(''abc'')) = ' + BoolText(ValidFloat('abc')));
  WriteLn('BoolText(ValidFloat(''-2E5'')) = ' + BoolText(ValidFloat('-2E5')));
  WriteLn('BoolText(ValidDate(''05.03.2024'')) = ' + BoolText(ValidDate('05.03.2024')));
  WriteLn('BoolText(ValidDate(''31.02.2024'')) = ' + BoolText(ValidDate('31.02.2024')));
  WriteLn('BoolText(ValidDate(''hello'')) = ' + BoolText(ValidDate('hello')));
  WriteLn('VarToStr(Null) = ' + VarToStr(Null));
  WriteLn('VarToStr(12) = ' + VarToStr(12));
  WriteLn('VarToStr(''abc'') = ' + VarToStr('abc'));
  WriteLn('VarToStr(True) = ' + VarToStr(True));
end.
