// Mathematical functions: rounding and the elementary functions.
// Each line printed is "call = result"; the expected lines are made by
// scripts/gen_library_expected.py.
begin
  WriteLn('IntToStr(Round(2.5)) = ' + IntToStr(Round(2.5)));
  WriteLn('IntToStr(Round(3.5)) = ' + IntToStr(Round(3.5)));
  WriteLn('IntToStr(Round(-2.5)) = ' + IntToStr(Round(-2.5)));
  WriteLn('IntToStr(Round(-3.5)) = ' + IntToStr(Round(-3.5)));
  WriteLn('IntToStr(Round(0.5)) = ' + IntToStr(Round(0.5)));
  WriteLn('IntToStr(Round(1.5)) = ' + IntToStr(Round(1.5)));
  WriteLn('IntToStr(Round(2.4999)) = ' + IntToStr(Round(2.4999)));
  WriteLn('IntToStr(Round(-0.6)) = ' + IntToStr(Round(-0.6)));
  WriteLn('IntToStr(Round(-0.5)) = ' + IntToStr(Round(-0.5)));
  WriteLn('IntToStr(Round(2.5000001)) = ' + IntToStr(Round(2.5000001)));
  WriteLn('IntToStr(Round(1E10)) = ' + IntToStr(Round(1E10)));
  WriteLn('IntToStr(Round(4.5)) = ' + IntToStr(Round(4.5)));
  WriteLn('IntToStr(Trunc(1E10)) = ' + IntToStr(Trunc(1E10)));
  WriteLn('FloatToStr(Int(1E20)) = ' + FloatToStr(Int(1E20)));
  WriteLn('FloatToStr(Frac(1E20)) = ' + FloatToStr(Frac(1E20)));
  WriteLn('FloatToStr(Frac(0.1)) = ' + FloatToStr(Frac(0.1)));
  WriteLn('IntToStr(Trunc(-2.7)) = ' + IntToStr(Trunc(-2.7)));
  WriteLn('IntToStr(Trunc(2.7)) = ' + IntToStr(Trunc(2.7)));
  WriteLn('IntToStr(Trunc(0.999)) = ' + IntToStr(Trunc(0.999)));
  WriteLn('FloatToStr(Int(2.7)) = ' + FloatToStr(Int(2.7)));
  WriteLn('FloatToStr(Int(-2.7)) = ' + FloatToStr(Int(-2.7)));
  WriteLn('FloatToStr(Frac(2.75)) = ' + FloatToStr(Frac(2.75)));
  WriteLn('FloatToStr(Frac(-2.75)) = ' + FloatToStr(Frac(-2.75)));
  WriteLn('FloatToStr(Sqrt(2)) = ' + FloatToStr(Sqrt(2)));
  WriteLn('FloatToStr(Sqrt(16)) = ' + FloatToStr(Sqrt(16)));
  WriteLn('FloatToStr(Abs(-2.5)) = ' + FloatToStr(Abs(-2.5)));
  WriteLn('FloatToStr(Abs(3)) = ' + FloatToStr(Abs(3)));
  WriteLn('FloatToStr(Sin(1)) = ' + FloatToStr(Sin(1)));
  WriteLn('FloatToStr(Cos(1)) = ' + FloatToStr(Cos(1)));
  WriteLn('FloatToStr(ArcTan(1)) = ' + FloatToStr(ArcTan(1)));
  WriteLn('FloatToStr(Tan(1)) = ' + FloatToStr(Tan(1)));
  WriteLn('FloatToStr(Exp(1)) = ' + FloatToStr(Exp(1)));
  WriteLn('FloatToStr(Ln(10)) = ' + FloatToStr(Ln(10)));
  WriteLn('FloatToStr(Pi) = ' + FloatToStr(Pi));
  WriteLn('FloatToStr(Sin(Pi)) = ' + FloatToStr(Sin(Pi)));
  WriteLn('FloatToStr(Exp(0)) = ' + FloatToStr(Exp(0)));
  WriteLn('FloatToStr(Ln(1)) = ' + FloatToStr(Ln(1)));
end.
