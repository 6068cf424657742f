// Failures: conversion errors, Format errors and raised exceptions caught by try.
// Each line printed is "call = result"; the expected lines are made by
// scripts/gen_library_expected.py.
begin
  try
    WriteLn('IntToStr(StrToInt(''12a'')) = ' + IntToStr(StrToInt('12a')));
  except
    WriteLn('IntToStr(StrToInt(''12a'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('IntToStr(StrToInt('''')) = ' + IntToStr(StrToInt('')));
  except
    WriteLn('IntToStr(StrToInt('''')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('IntToStr(StrToInt(''99999999999'')) = ' + IntToStr(StrToInt('99999999999')));
  except
    WriteLn('IntToStr(StrToInt(''99999999999'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(StrToFloat(''1.5'')) = ' + FloatToStr(StrToFloat('1.5')));
  except
    WriteLn('FloatToStr(StrToFloat(''1.5'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(StrToFloat(''abc'')) = ' + FloatToStr(StrToFloat('abc')));
  except
    WriteLn('FloatToStr(StrToFloat(''abc'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(StrToDate(''31.02.2024'')) = ' + FloatToStr(StrToDate('31.02.2024')));
  except
    WriteLn('FloatToStr(StrToDate(''31.02.2024'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(StrToDate(''hello'')) = ' + FloatToStr(StrToDate('hello')));
  except
    WriteLn('FloatToStr(StrToDate(''hello'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(StrToTime(''25:00'')) = ' + FloatToStr(StrToTime('25:00')));
  except
    WriteLn('FloatToStr(StrToTime(''25:00'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(StrToDateTime(''x'')) = ' + FloatToStr(StrToDateTime('x')));
  except
    WriteLn('FloatToStr(StrToDateTime(''x'')) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(EncodeDate(2023, 2, 29)) = ' + FloatToStr(EncodeDate(2023, 2, 29)));
  except
    WriteLn('FloatToStr(EncodeDate(2023, 2, 29)) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('FloatToStr(EncodeTime(24, 0, 0, 0)) = ' + FloatToStr(EncodeTime(24, 0, 0, 0)));
  except
    WriteLn('FloatToStr(EncodeTime(24, 0, 0, 0)) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('Format(''%d'', [''x'']) = ' + Format('%d', ['x']));
  except
    WriteLn('Format(''%d'', [''x'']) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('Format(''%d %d'', [1]) = ' + Format('%d %d', [1]));
  except
    WriteLn('Format(''%d %d'', [1]) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('Format(''%s'', [1]) = ' + Format('%s', [1]));
  except
    WriteLn('Format(''%s'', [1]) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('Format(''%f'', [1]) = ' + Format('%f', [1]));
  except
    WriteLn('Format(''%f'', [1]) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('Format(''%d'', [1.5]) = ' + Format('%d', [1.5]));
  except
    WriteLn('Format(''%d'', [1.5]) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('Format(''%q'', [1]) = ' + Format('%q', [1]));
  except
    WriteLn('Format(''%q'', [1]) raises ' + ExceptionMessage);
  end;
  try
    WriteLn('Format(''%'', [1]) = ' + Format('%', [1]));
  except
    WriteLn('Format(''%'', [1]) raises ' + ExceptionMessage);
  end;
  try
    RaiseException('Custom failure');
  except
    WriteLn('RaiseException(''Custom failure'') raises ' + ExceptionMessage);
  end;
  try
    try
      WriteLn('try body runs');
      RaiseException('inner');
    finally
      WriteLn('finally runs');
    end;
  except
    WriteLn('outer except gets ' + ExceptionMessage);
  end;
  try
    WriteLn('no failure');
  except
    WriteLn('never printed');
  end;
end.
