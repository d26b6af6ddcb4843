// Input for the long-function tool's self-test; never compiled. Each piece is sized so that
// one line more or less, or a member more or less, changes what the tool must report.
namespace fixture {

// 151 members: 100 functions, 50 data members and a nested type.
class Wide {
public:
    // Each of the hundred getter declarations counts as one member; with the enum and the fifty
    // fields they make 151, one over AtTheLimit's 150, so removing any single member of any of the
    // three kinds brings Wide back to the limit and out of the report.
    int get0() const;
    int get1() const;
    int get2() const;
    int get3() const;
    int get4() const;
    int get5() const;
    int get6() const;
    int get7() const;
    int get8() const;
    int get9() const;
    int get10() const;
    int get11() const;
    int get12() const;
    int get13() const;
    int get14() const;
    int get15() const;
    int get16() const;
    int get17() const;
    int get18() const;
    int get19() const;
    int get20() const;
    int get21() const;
    int get22() const;
    int get23() const;
    int get24() const;
    int get25() const;
    int get26() const;
    int get27() const;
    int get28() const;
    int get29() const;
    int get30() const;
    int get31() const;
    int get32() const;
    int get33() const;
    int get34() const;
    int get35() const;
    int get36() const;
    int get37() const;
    int get38() const;
    int get39() const;
    int get40() const;
    int get41() const;
    int get42() const;
    int get43() const;
    int get44() const;
    int get45() const;
    int get46() const;
    int get47() const;
    int get48() const;
    int get49() const;
    // Halfway: get50 is the fifty-first getter, and the fifty before it and the forty-nine after
    // it make up the hundred functions.
    int get50() const;
    int get51() const;
    int get52() const;
    int get53() const;
    int get54() const;
    int get55() const;
    int get56() const;
    int get57() const;
    int get58() const;
    int get59() const;
    int get60() const;
    int get61() const;
    int get62() const;
    int get63() const;
    int get64() const;
    int get65() const;
    int get66() const;
    int get67() const;
    int get68() const;
    int get69() const;
    int get70() const;
    int get71() const;
    int get72() const;
    int get73() const;
    int get74() const;
    int get75() const;
    int get76() const;
    int get77() const;
    int get78() const;
    int get79() const;
    int get80() const;
    int get81() const;
    int get82() const;
    int get83() const;
    int get84() const;
    int get85() const;
    int get86() const;
    int get87() const;
    int get88() const;
    int get89() const;
    int get90() const;
    int get91() const;
    int get92() const;
    int get93() const;
    int get94() const;
    int get95() const;
    int get96() const;
    int get97() const;
    int get98() const;
    // get99 closes the run of getters; because numbering starts at zero, it is the hundredth
    // function.
    int get99() const;
    // The nested enum counts as one member, not as two for its enumerators First and Second;
    // without it Wide would hold 150 and go unreported.
    enum Kind { First, Second };

private:
    // Fifty data members, m_value0 to m_value49, each initialised to its own index; an initialiser
    // does not add to the count, which stays one per declaration.
    int m_value0 = 0;
    int m_value1 = 1;
    int m_value2 = 2;
    int m_value3 = 3;
    int m_value4 = 4;
    int m_value5 = 5;
    int m_value6 = 6;
    int m_value7 = 7;
    int m_value8 = 8;
    int m_value9 = 9;
    int m_value10 = 10;
    int m_value11 = 11;
    int m_value12 = 12;
    int m_value13 = 13;
    int m_value14 = 14;
    int m_value15 = 15;
    int m_value16 = 16;
    int m_value17 = 17;
    int m_value18 = 18;
    int m_value19 = 19;
    int m_value20 = 20;
    int m_value21 = 21;
    int m_value22 = 22;
    int m_value23 = 23;
    int m_value24 = 24;
    // Each field's initialiser equals its number (m_value25 = 25), so any field is easy to match
    // with its place in the count.
    int m_value25 = 25;
    int m_value26 = 26;
    int m_value27 = 27;
    int m_value28 = 28;
    int m_value29 = 29;
    int m_value30 = 30;
    int m_value31 = 31;
    int m_value32 = 32;
    int m_value33 = 33;
    int m_value34 = 34;
    int m_value35 = 35;
    int m_value36 = 36;
    int m_value37 = 37;
    int m_value38 = 38;
    int m_value39 = 39;
    int m_value40 = 40;
    int m_value41 = 41;
    int m_value42 = 42;
    int m_value43 = 43;
    int m_value44 = 44;
    int m_value45 = 45;
    int m_value46 = 46;
    int m_value47 = 47;
    int m_value48 = 48;
    // m_value49 is the fiftieth field and the last member Wide declares; the private label before
    // the fields adds nothing to the 151.
    int m_value49 = 49;
};

// 150 members: at the limit, not reported.
struct AtTheLimit {
    // A struct with only data members and no access labels, showing that the 150-member limit
    // holds for a struct just as for a class.
    int value0;
    int value1;
    int value2;
    int value3;
    int value4;
    int value5;
    int value6;
    int value7;
    int value8;
    int value9;
    int value10;
    int value11;
    int value12;
    int value13;
    int value14;
    int value15;
    int value16;
    int value17;
    int value18;
    int value19;
    int value20;
    int value21;
    int value22;
    int value23;
    int value24;
    int value25;
    int value26;
    int value27;
    int value28;
    int value29;
    int value30;
    int value31;
    int value32;
    int value33;
    int value34;
    int value35;
    int value36;
    int value37;
    int value38;
    int value39;
    int value40;
    int value41;
    int value42;
    int value43;
    int value44;
    int value45;
    int value46;
    int value47;
    int value48;
    // value49 ends the first fifty; the fields run on unbroken to value149, numbered from zero.
    int value49;
    int value50;
    int value51;
    int value52;
    int value53;
    int value54;
    int value55;
    int value56;
    int value57;
    int value58;
    int value59;
    int value60;
    int value61;
    int value62;
    int value63;
    int value64;
    int value65;
    int value66;
    int value67;
    int value68;
    int value69;
    int value70;
    int value71;
    int value72;
    int value73;
    int value74;
    int value75;
    int value76;
    int value77;
    int value78;
    int value79;
    int value80;
    int value81;
    int value82;
    int value83;
    int value84;
    int value85;
    int value86;
    int value87;
    int value88;
    int value89;
    int value90;
    int value91;
    int value92;
    int value93;
    int value94;
    int value95;
    int value96;
    int value97;
    int value98;
    int value99;
    int value100;
    int value101;
    int value102;
    int value103;
    int value104;
    int value105;
    int value106;
    int value107;
    int value108;
    int value109;
    int value110;
    int value111;
    int value112;
    int value113;
    int value114;
    int value115;
    int value116;
    int value117;
    int value118;
    int value119;
    int value120;
    int value121;
    int value122;
    int value123;
    int value124;
    int value125;
    int value126;
    int value127;
    int value128;
    int value129;
    int value130;
    int value131;
    int value132;
    int value133;
    int value134;
    int value135;
    int value136;
    int value137;
    int value138;
    int value139;
    int value140;
    int value141;
    int value142;
    int value143;
    int value144;
    int value145;
    int value146;
    int value147;
    int value148;
    // value149 is the hundred-and-fiftieth member; one more field would pass the limit and put
    // AtTheLimit in the report.
    int value149;
};

// Three members: the constructor with braces in its initialiser list, the long function and
// the two data members declared together; the friend and the access labels are not members.
class Holder {
    friend class Wide;

public:
    // The initialiser list gives both fields braced values, so the first braces of this
    // constructor are those of m_first { 1 }, not its body; the empty body follows on two lines of
    // its own.
    Holder()
        : m_first { 1 }
        , m_second { 2 }
    {
    }
    // This comment is not part of the function's length.
    int longInClass(int x) const
    {
        // The opening brace here lies in a comment and the closing one in the next line's string
        // literal, so neither opens or closes a block, and the function ends only at the brace
        // after its return.
        int total = x; // { a brace in a comment
        const char *text = "} a brace in a string";
        // From here each line adds its own offset, 0 through 153, so the body holds 157 lines and
        // the function, from signature to closing brace, 160, ten over the limit.
        total += 0;
        total += 1;
        total += 2;
        total += 3;
        total += 4;
        total += 5;
        total += 6;
        total += 7;
        total += 8;
        total += 9;
        total += 10;
        total += 11;
        total += 12;
        total += 13;
        total += 14;
        total += 15;
        total += 16;
        total += 17;
        total += 18;
        total += 19;
        total += 20;
        total += 21;
        total += 22;
        total += 23;
        total += 24;
        total += 25;
        total += 26;
        total += 27;
        total += 28;
        total += 29;
        total += 30;
        total += 31;
        total += 32;
        total += 33;
        total += 34;
        total += 35;
        total += 36;
        total += 37;
        total += 38;
        total += 39;
        total += 40;
        total += 41;
        total += 42;
        total += 43;
        total += 44;
        total += 45;
        total += 46;
        total += 47;
        total += 48;
        total += 49;
        total += 50;
        total += 51;
        total += 52;
        total += 53;
        total += 54;
        total += 55;
        total += 56;
        total += 57;
        total += 58;
        total += 59;
        total += 60;
        total += 61;
        total += 62;
        total += 63;
        total += 64;
        total += 65;
        total += 66;
        total += 67;
        total += 68;
        total += 69;
        total += 70;
        total += 71;
        total += 72;
        total += 73;
        total += 74;
        // The additions carry no logic of their own: total ends as x plus the sum of 0 to 153,
        // that is x + 11781, and the line count is what the tool measures.
        total += 75;
        total += 76;
        total += 77;
        total += 78;
        total += 79;
        total += 80;
        total += 81;
        total += 82;
        total += 83;
        total += 84;
        total += 85;
        total += 86;
        total += 87;
        total += 88;
        total += 89;
        total += 90;
        total += 91;
        total += 92;
        total += 93;
        total += 94;
        total += 95;
        total += 96;
        total += 97;
        total += 98;
        total += 99;
        total += 100;
        total += 101;
        total += 102;
        total += 103;
        total += 104;
        total += 105;
        total += 106;
        total += 107;
        total += 108;
        total += 109;
        total += 110;
        total += 111;
        total += 112;
        total += 113;
        total += 114;
        // Each of these lines is one of the 157 in the body; removing ten of them would bring
        // longInClass to 150 lines and out of the report.
        total += 115;
        total += 116;
        total += 117;
        total += 118;
        total += 119;
        total += 120;
        total += 121;
        total += 122;
        total += 123;
        total += 124;
        total += 125;
        total += 126;
        total += 127;
        total += 128;
        total += 129;
        total += 130;
        total += 131;
        total += 132;
        total += 133;
        total += 134;
        total += 135;
        total += 136;
        total += 137;
        total += 138;
        total += 139;
        total += 140;
        total += 141;
        total += 142;
        total += 143;
        total += 144;
        total += 145;
        total += 146;
        total += 147;
        total += 148;
        total += 149;
        total += 150;
        total += 151;
        total += 152;
        total += 153;
        // Returns x + 11781; for x = 1 that is 11782.
        return total;
    }

private:
    // One declaration with two declarators: counting it once is what keeps Holder at three
    // members, since counting m_first and m_second apart would make four.
    int m_first, m_second;
};

// 150 lines: at the limit, not reported.
int atTheLimit(int x)
{
    // From signature to closing brace the function is exactly 150 lines: signature, opening brace,
    // this line, 145 subtractions, the return and the closing brace.
    int total = x;
    // Subtractions 0 through 144 take 10440 off, so the function returns x - 10440; for x = 10440
    // it returns 0.
    total -= 0;
    total -= 1;
    total -= 2;
    total -= 3;
    total -= 4;
    total -= 5;
    total -= 6;
    total -= 7;
    total -= 8;
    total -= 9;
    total -= 10;
    total -= 11;
    total -= 12;
    total -= 13;
    total -= 14;
    total -= 15;
    total -= 16;
    total -= 17;
    total -= 18;
    total -= 19;
    total -= 20;
    total -= 21;
    total -= 22;
    total -= 23;
    total -= 24;
    total -= 25;
    total -= 26;
    total -= 27;
    total -= 28;
    total -= 29;
    total -= 30;
    total -= 31;
    total -= 32;
    total -= 33;
    total -= 34;
    total -= 35;
    total -= 36;
    total -= 37;
    total -= 38;
    total -= 39;
    total -= 40;
    total -= 41;
    total -= 42;
    total -= 43;
    total -= 44;
    total -= 45;
    total -= 46;
    total -= 47;
    total -= 48;
    total -= 49;
    total -= 50;
    total -= 51;
    total -= 52;
    total -= 53;
    total -= 54;
    total -= 55;
    total -= 56;
    total -= 57;
    total -= 58;
    total -= 59;
    total -= 60;
    total -= 61;
    total -= 62;
    total -= 63;
    total -= 64;
    total -= 65;
    total -= 66;
    total -= 67;
    total -= 68;
    total -= 69;
    // Every line here is a plain statement without braces, so the body has no nested block and its
    // only closing brace is the function's own.
    total -= 70;
    total -= 71;
    total -= 72;
    total -= 73;
    total -= 74;
    total -= 75;
    total -= 76;
    total -= 77;
    total -= 78;
    total -= 79;
    total -= 80;
    total -= 81;
    total -= 82;
    total -= 83;
    total -= 84;
    total -= 85;
    total -= 86;
    total -= 87;
    total -= 88;
    total -= 89;
    total -= 90;
    total -= 91;
    total -= 92;
    total -= 93;
    total -= 94;
    total -= 95;
    total -= 96;
    total -= 97;
    total -= 98;
    total -= 99;
    total -= 100;
    total -= 101;
    total -= 102;
    total -= 103;
    total -= 104;
    total -= 105;
    total -= 106;
    total -= 107;
    total -= 108;
    total -= 109;
    total -= 110;
    total -= 111;
    total -= 112;
    total -= 113;
    total -= 114;
    total -= 115;
    total -= 116;
    total -= 117;
    total -= 118;
    total -= 119;
    total -= 120;
    total -= 121;
    total -= 122;
    total -= 123;
    total -= 124;
    total -= 125;
    total -= 126;
    total -= 127;
    total -= 128;
    total -= 129;
    total -= 130;
    total -= 131;
    total -= 132;
    total -= 133;
    total -= 134;
    total -= 135;
    total -= 136;
    total -= 137;
    total -= 138;
    total -= 139;
    total -= 140;
    total -= 141;
    total -= 142;
    total -= 143;
    // The last subtraction; one more line anywhere between signature and closing brace makes 151
    // and puts atTheLimit over the limit.
    total -= 144;
    // The return and the closing brace after it are the last two of the 150 lines.
    return total;
}

// Counting from this first signature line, the function takes 151 lines; counting from the wrapped
// second line it would take 150 and sit at the limit, so this case tells whether a wrapped
// signature is measured from its start.
int longAtNamespaceLevel(
    int firstValueWithAVeryLongName, int secondValueWithAVeryLongName, int third)
{
    // total starts as the sum of the three arguments; the lambda below captures it by reference,
    // so every add call changes this one variable.
    int total = firstValueWithAVeryLongName + secondValueWithAVeryLongName + third;
    // The lambda's four lines, braces included, lie inside the function and count toward its
    // length; its closing brace with the semicolon is not the function's end.
    auto add = [&](int v) {
        total += v;
        total *= 2;
    };
    // Each call adds v to total and then doubles it, so on a start of 0, add(1) gives 2 and add(2)
    // then gives 8.
    add(1);
    add(2);
    add(3);
    add(4);
    add(5);
    add(6);
    add(7);
    add(8);
    add(9);
    add(10);
    add(11);
    add(12);
    add(13);
    add(14);
    add(15);
    add(16);
    add(17);
    add(18);
    add(19);
    add(20);
    add(21);
    add(22);
    add(23);
    add(24);
    add(25);
    add(26);
    add(27);
    add(28);
    add(29);
    add(30);
    add(31);
    add(32);
    add(33);
    add(34);
    add(35);
    add(36);
    add(37);
    add(38);
    add(39);
    add(40);
    add(41);
    add(42);
    add(43);
    add(44);
    add(45);
    add(46);
    add(47);
    add(48);
    add(49);
    add(50);
    add(51);
    add(52);
    add(53);
    add(54);
    add(55);
    add(56);
    add(57);
    add(58);
    add(59);
    add(60);
    add(61);
    add(62);
    add(63);
    add(64);
    add(65);
    add(66);
    add(67);
    add(68);
    add(69);
    add(70);
    add(71);
    add(72);
    add(73);
    add(74);
    add(75);
    add(76);
    add(77);
    add(78);
    add(79);
    add(80);
    add(81);
    add(82);
    add(83);
    add(84);
    add(85);
    add(86);
    add(87);
    add(88);
    add(89);
    add(90);
    add(91);
    add(92);
    add(93);
    add(94);
    add(95);
    add(96);
    add(97);
    add(98);
    add(99);
    add(100);
    add(101);
    add(102);
    add(103);
    add(104);
    add(105);
    add(106);
    add(107);
    add(108);
    add(109);
    add(110);
    add(111);
    add(112);
    add(113);
    add(114);
    add(115);
    add(116);
    add(117);
    add(118);
    add(119);
    add(120);
    add(121);
    add(122);
    add(123);
    add(124);
    add(125);
    add(126);
    add(127);
    add(128);
    add(129);
    add(130);
    add(131);
    add(132);
    add(133);
    add(134);
    add(135);
    add(136);
    add(137);
    add(138);
    add(139);
    add(140);
    // add(141) is the last of 141 calls; with them, the body between the braces holds 147 lines.
    add(141);
    return total;
}

// The whole function is one brace-initialised array: from this signature to its closing brace it
// spans 170 lines, the array's 165 string rows included, twenty over the limit.
const char *const *table()
{
    // The initialiser's braces open and close inside the function, the closing one followed by a
    // semicolon, so the function ends only at the brace after it; rows is static and holds the
    // strings "row 0" to "row 164".
    static const char *const rows[] = {
        "row 0",
        "row 1",
        "row 2",
        "row 3",
        "row 4",
        "row 5",
        "row 6",
        "row 7",
        "row 8",
        "row 9",
        "row 10",
        "row 11",
        "row 12",
        "row 13",
        "row 14",
        "row 15",
        "row 16",
        "row 17",
        "row 18",
        "row 19",
        "row 20",
        "row 21",
        "row 22",
        "row 23",
        "row 24",
        "row 25",
        "row 26",
        "row 27",
        "row 28",
        "row 29",
        "row 30",
        "row 31",
        "row 32",
        "row 33",
        "row 34",
        "row 35",
        "row 36",
        "row 37",
        "row 38",
        "row 39",
        "row 40",
        "row 41",
        "row 42",
        "row 43",
        "row 44",
        "row 45",
        "row 46",
        "row 47",
        "row 48",
        "row 49",
        "row 50",
        "row 51",
        "row 52",
        "row 53",
        "row 54",
        "row 55",
        "row 56",
        "row 57",
        "row 58",
        "row 59",
        "row 60",
        "row 61",
        "row 62",
        "row 63",
        "row 64",
        "row 65",
        "row 66",
        "row 67",
        "row 68",
        "row 69",
        "row 70",
        "row 71",
        "row 72",
        "row 73",
        "row 74",
        "row 75",
        "row 76",
        "row 77",
        "row 78",
        "row 79",
        "row 80",
        "row 81",
        "row 82",
        "row 83",
        "row 84",
        "row 85",
        "row 86",
        "row 87",
        "row 88",
        "row 89",
        "row 90",
        "row 91",
        "row 92",
        "row 93",
        "row 94",
        "row 95",
        "row 96",
        "row 97",
        "row 98",
        "row 99",
        "row 100",
        "row 101",
        "row 102",
        "row 103",
        "row 104",
        "row 105",
        "row 106",
        "row 107",
        "row 108",
        "row 109",
        "row 110",
        "row 111",
        "row 112",
        "row 113",
        "row 114",
        "row 115",
        "row 116",
        "row 117",
        "row 118",
        "row 119",
        "row 120",
        "row 121",
        "row 122",
        "row 123",
        "row 124",
        "row 125",
        "row 126",
        "row 127",
        "row 128",
        "row 129",
        "row 130",
        "row 131",
        "row 132",
        "row 133",
        "row 134",
        "row 135",
        "row 136",
        "row 137",
        "row 138",
        "row 139",
        "row 140",
        "row 141",
        "row 142",
        "row 143",
        "row 144",
        "row 145",
        "row 146",
        "row 147",
        "row 148",
        "row 149",
        "row 150",
        "row 151",
        "row 152",
        "row 153",
        "row 154",
        "row 155",
        "row 156",
        "row 157",
        "row 158",
        "row 159",
        "row 160",
        "row 161",
        "row 162",
        "row 163",
        "row 164",
    };
}

} // namespace fixture
