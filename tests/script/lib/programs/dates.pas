// Dates and times: pictures, default texts, encoding and the calendar.
// Each line printed is "call = result"; the expected lines are made by
// scripts/gen_library_expected.py.
var
  d1, d2: TDateTime;
  y, m, d, h, n, sec, ms: Word;

function BoolText(b: Boolean): String;
begin
  if b then Result := 'True' else Result := 'False';
end;
begin
  d1 := EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45);
  d2 := EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 0, 0);
  WriteLn('FormatDateTime(''dd.mm.yyyy hh:nn'', d1) = ' + FormatDateTime('dd.mm.yyyy hh:nn', d1));
  WriteLn('FormatDateTime(''d.m.yy'', d1) = ' + FormatDateTime('d.m.yy', d1));
  WriteLn('FormatDateTime(''ddd dddd'', d1) = ' + FormatDateTime('ddd dddd', d1));
  WriteLn('FormatDateTime(''mmm mmmm'', d1) = ' + FormatDateTime('mmm mmmm', d1));
  WriteLn('FormatDateTime(''ddddd'', d1) = ' + FormatDateTime('ddddd', d1));
  WriteLn('FormatDateTime(''dddddd'', d1) = ' + FormatDateTime('dddddd', d1));
  WriteLn('FormatDateTime(''c'', d1) = ' + FormatDateTime('c', d1));
  WriteLn('FormatDateTime(''t'', d1) = ' + FormatDateTime('t', d1));
  WriteLn('FormatDateTime(''tt'', d1) = ' + FormatDateTime('tt', d1));
  WriteLn('FormatDateTime(''h:n:s.z'', d1) = ' + FormatDateTime('h:n:s.z', d1));
  WriteLn('FormatDateTime(''hh:nn:ss.zzz'', d1) = ' + FormatDateTime('hh:nn:ss.zzz', d1));
  WriteLn('FormatDateTime(''hh:mm'', d1) = ' + FormatDateTime('hh:mm', d1));
  WriteLn('FormatDateTime(''h am/pm'', d1) = ' + FormatDateTime('h am/pm', d1));
  WriteLn('FormatDateTime(''hh a/p'', d1) = ' + FormatDateTime('hh a/p', d1));
  WriteLn('FormatDateTime(''hh AM/PM'', d1) = ' + FormatDateTime('hh AM/PM', d1));
  WriteLn('FormatDateTime(''yyyy-mm-dd'', d1) = ' + FormatDateTime('yyyy-mm-dd', d1));
  WriteLn('FormatDateTime(''yy/mm/dd'', d1) = ' + FormatDateTime('yy/mm/dd', d1));
  WriteLn('FormatDateTime(''''''Date:'''' dd "of" mmmm'', d1) = ' + FormatDateTime('''Date:'' dd "of" mmmm', d1));
  WriteLn('FormatDateTime(''dd/mm/yyyy hh:nn:ss'', d1) = ' + FormatDateTime('dd/mm/yyyy hh:nn:ss', d1));
  WriteLn('FormatDateTime(''y yyy'', d1) = ' + FormatDateTime('y yyy', d1));
  WriteLn('FormatDateTime(''m/d'', d1) = ' + FormatDateTime('m/d', d1));
  WriteLn('FormatDateTime(''mmmmm'', d1) = ' + FormatDateTime('mmmmm', d1));
  WriteLn('FormatDateTime(''hh" h "nn'', d1) = ' + FormatDateTime('hh" h "nn', d1));
  WriteLn('FormatDateTime(''nn:ss'', d1) = ' + FormatDateTime('nn:ss', d1));
  WriteLn('FormatDateTime(''mm:ss'', d1) = ' + FormatDateTime('mm:ss', d1));
  WriteLn('FormatDateTime(''hh:mm:ss'', d1) = ' + FormatDateTime('hh:mm:ss', d1));
  WriteLn('FormatDateTime(''h:m'', d1) = ' + FormatDateTime('h:m', d1));
  WriteLn('FormatDateTime(''ampm'', d1) = ' + FormatDateTime('ampm', d1));
  WriteLn('FormatDateTime(''hh ampm'', d1) = ' + FormatDateTime('hh ampm', d1));
  WriteLn('FormatDateTime(''z zz zzz'', d1) = ' + FormatDateTime('z zz zzz', d1));
  WriteLn('FormatDateTime(''dd.mm.yyyy"T"hh:nn:ss'', d1) = ' + FormatDateTime('dd.mm.yyyy"T"hh:nn:ss', d1));
  WriteLn('FormatDateTime(''[h]'', d1) = ' + FormatDateTime('[h]', d1));
  WriteLn('FormatDateTime(''d mmm yyyy, dddd'', d1) = ' + FormatDateTime('d mmm yyyy, dddd', d1));
  WriteLn('FormatDateTime(''c'', EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 500)) = ' + FormatDateTime('c', EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 500)));
  WriteLn('DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1, 0)) = ' + DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1, 0)));
  WriteLn('FormatDateTime(''c'', d2) = ' + FormatDateTime('c', d2));
  WriteLn('FormatDateTime(''dddd d mmmm yyyy'', d2) = ' + FormatDateTime('dddd d mmmm yyyy', d2));
  WriteLn('FormatDateTime(''hh:nn am/pm'', d2) = ' + FormatDateTime('hh:nn am/pm', d2));
  WriteLn('FormatDateTime(''h:nn a/p'', d2) = ' + FormatDateTime('h:nn a/p', d2));
  WriteLn('FormatDateTime(''t'', d2) = ' + FormatDateTime('t', d2));
  WriteLn('DateToStr(d1) = ' + DateToStr(d1));
  WriteLn('TimeToStr(d1) = ' + TimeToStr(d1));
  WriteLn('DateTimeToStr(d1) = ' + DateTimeToStr(d1));
  WriteLn('DateTimeToStr(EncodeDate(2024, 3, 5)) = ' + DateTimeToStr(EncodeDate(2024, 3, 5)));
  WriteLn('DateTimeToStr(EncodeTime(12, 30, 0, 0)) = ' + DateTimeToStr(EncodeTime(12, 30, 0, 0)));
  WriteLn('DateToStr(0) = ' + DateToStr(0));
  WriteLn('DateToStr(-1) = ' + DateToStr(-1));
  WriteLn('DateToStr(2) = ' + DateToStr(2));
  WriteLn('DateToStr(EncodeDate(1, 1, 1)) = ' + DateToStr(EncodeDate(1, 1, 1)));
  WriteLn('DateToStr(EncodeDate(9999, 12, 31)) = ' + DateToStr(EncodeDate(9999, 12, 31)));
  WriteLn('TimeToStr(0.5) = ' + TimeToStr(0.5));
  WriteLn('FloatToStr(EncodeDate(2024, 3, 5)) = ' + FloatToStr(EncodeDate(2024, 3, 5)));
  WriteLn('FloatToStr(EncodeTime(12, 0, 0, 0)) = ' + FloatToStr(EncodeTime(12, 0, 0, 0)));
  WriteLn('FloatToStr(EncodeTime(6, 0, 0, 0)) = ' + FloatToStr(EncodeTime(6, 0, 0, 0)));
  WriteLn('IntToStr(DayOfWeek(EncodeDate(2024, 3, 5))) = ' + IntToStr(DayOfWeek(EncodeDate(2024, 3, 5))));
  WriteLn('IntToStr(DayOfWeek(EncodeDate(2024, 3, 10))) = ' + IntToStr(DayOfWeek(EncodeDate(2024, 3, 10))));
  WriteLn('IntToStr(DayOfWeek(EncodeDate(2024, 3, 9))) = ' + IntToStr(DayOfWeek(EncodeDate(2024, 3, 9))));
  WriteLn('BoolText(IsLeapYear(2000)) = ' + BoolText(IsLeapYear(2000)));
  WriteLn('BoolText(IsLeapYear(1900)) = ' + BoolText(IsLeapYear(1900)));
  WriteLn('BoolText(IsLeapYear(2024)) = ' + BoolText(IsLeapYear(2024)));
  WriteLn('BoolText(IsLeapYear(2023)) = ' + BoolText(IsLeapYear(2023)));
  WriteLn('IntToStr(DaysInMonth(2000, 2)) = ' + IntToStr(DaysInMonth(2000, 2)));
  WriteLn('IntToStr(DaysInMonth(1900, 2)) = ' + IntToStr(DaysInMonth(1900, 2)));
  WriteLn('IntToStr(DaysInMonth(2023, 12)) = ' + IntToStr(DaysInMonth(2023, 12)));
  WriteLn('IntToStr(DaysInMonth(2023, 4)) = ' + IntToStr(DaysInMonth(2023, 4)));
  DecodeDate(d1, y, m, d);
  WriteLn('DecodeDate(d1) = ' + IntToStr(y) + ' ' + IntToStr(m) + ' ' + IntToStr(d));
  DecodeTime(d1, h, n, sec, ms);
  WriteLn('DecodeTime(d1) = ' + IntToStr(h) + ' ' + IntToStr(n) + ' ' + IntToStr(sec) + ' ' + IntToStr(ms));
  DecodeDate(EncodeDate(2000, 2, 29), y, m, d);
  WriteLn('DecodeDate(EncodeDate(2000, 2, 29)) = ' + IntToStr(y) + ' ' + IntToStr(m) + ' ' + IntToStr(d));
end.
